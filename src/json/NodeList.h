#pragma once

#include <cstddef>
#include <cstdint>

namespace veltrane {

class JsonPool;
struct NodeRecord;

// A growable list of node references in a document's pool: the elements of
// an array and the member order of an object. Indices are 0-based. A list
// starts with room for 8 and grows to 2 x capacity + 1 when an append finds
// it full. The first array may live inside the record that holds the list
// (inlineItems); only a grown array is released on its own.
//
// Not thread-safe: one thread at a time, like the document.
struct NodeList {
  static constexpr int32_t kInitialCapacity = 8;

  // The list record shares a larger allocation (a parser's node arena) and
  // is never released on its own.
  static constexpr uint32_t kShared = 1;

  JsonPool* pool;
  int32_t count;
  int32_t capacity;
  NodeRecord** items;
  NodeRecord** inlineItems;
  uint32_t flags;

  // Bytes of a list record with its first 8 slots.
  static const size_t kRecordSize;
  // A new empty list with its first 8 slots in the same allocation; null when
  // the pool is out of memory.
  [[nodiscard]] static NodeList* Create(JsonPool* pool);
  // The same in zero-filled memory of kRecordSize bytes that the caller got
  // from pool; the list is marked shared.
  [[nodiscard]] static NodeList* CreateAt(void* memory, JsonPool* pool);
  // Gives back the grown array and, unless shared, the record itself.
  void Dispose();
  // Sets up a list embedded in another record, using inlineStorage (8 slots).
  void InitEmbedded(JsonPool* owner, NodeRecord** inlineStorage);

  [[nodiscard]] bool Append(NodeRecord* node);
  // 0 <= index <= count, else false and nothing changes.
  [[nodiscard]] bool Insert(int32_t index, NodeRecord* node);
  // 0 <= index < count, else false.
  bool RemoveAt(int32_t index);
  [[nodiscard]] NodeRecord* At(int32_t index) const {
    return index >= 0 && index < count ? items[index] : nullptr;
  }
  [[nodiscard]] int32_t IndexOf(const NodeRecord* node) const;
  // Drops every reference and gives a grown array back.
  void Reset();
  // Gives back the grown array (not the list record itself).
  void ReleaseItems();

 private:
  bool Grow();
};

}  // namespace veltrane
