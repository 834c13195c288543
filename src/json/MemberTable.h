#pragma once

#include <cstdint>
#include <string_view>

#include "json/NodeList.h"

namespace veltrane {

class JsonPool;
struct NodeRecord;

// The members of one object: a hash table of chains linked through
// NodeRecord::nextInBucket, plus the member order as a NodeList. A table
// starts with 11 buckets and grows to 2 x buckets + 1 when the member about
// to be added would pass 0.75 x buckets (8, 17, 35, 71, 143 ...). The first
// bucket array and order slots live inside the table's own allocation.
//
// Keys compare by hash, then by code units up to their NUL. Not thread-safe.
struct MemberTable {
  static constexpr int32_t kInitialBuckets = 11;
  static constexpr float kLoadFactor = 0.75f;

  JsonPool* pool;
  NodeRecord** buckets;
  int32_t bucketCount;
  int32_t count;
  int32_t threshold;
  float loadFactor;
  NodeList order;
  NodeRecord** inlineBuckets;
  bool shared;  // lives in a larger allocation (a parser's node arena)

  static const size_t kRecordSize;
  [[nodiscard]] static MemberTable* Create(JsonPool* pool);
  // The same in zero-filled memory of kRecordSize bytes from pool; marked
  // shared, so Dispose never releases the record itself.
  [[nodiscard]] static MemberTable* CreateAt(void* memory, JsonPool* pool);
  // Gives back grown arrays and, unless shared, the record.
  void Dispose();

  [[nodiscard]] NodeRecord* Find(std::u16string_view key, int32_t hash) const;
  [[nodiscard]] NodeRecord* Find(std::u16string_view key) const;

  struct AddResult {
    bool ok;
    NodeRecord* replaced;  // the member that node took the place of, if any
  };
  // Adds node under key: at the end of the order, or at position (0..count)
  // when position >= 0. A member with the same key is replaced in place (the
  // position is then ignored) and returned; its contents are the caller's to
  // release. When node already carries key (node->key set by the caller) the
  // key is not copied. Sets node's parent to owner.
  [[nodiscard]] AddResult Add(NodeRecord* owner, NodeRecord* node, std::u16string_view key,
                              int32_t hash, int32_t position);
  // Unlinks member (which must belong to this table) and gives its key back.
  void Remove(NodeRecord* member);
  // Drops every member (the caller releases their contents) and keeps the
  // table at its current size.
  void Reset();
  // Gives back grown bucket and order arrays (not the table itself).
  void ReleaseArrays();

 private:
  bool Grow();
};

// Hash of a key: SipHash-1-3 of its UTF-16LE bytes under a key drawn at
// random once per process. The documents' keys come from the shops; with a
// fixed hash a shop could send keys that all share one chain and make one
// answer cost minutes. Any thread.
[[nodiscard]] int32_t KeyHash(std::u16string_view key);

}  // namespace veltrane
