/*
 * Holds node references in one contiguous array, first in slots beside the list and, once those
 * are full, in an array from the pool. Whether items equals inlineItems tells the two apart, and
 * every release depends on that test.
 */
#include "json/NodeList.h"

#include <cstring>
#include <new>

#include "json/JsonPool.h"

namespace veltrane {

namespace {
// list comes first so that its address is also that of the allocation, which Dispose releases.
struct ListWithSlots {
  NodeList list;
  NodeRecord* slots[NodeList::kInitialCapacity];
};
}  // namespace

const size_t NodeList::kRecordSize = sizeof(ListWithSlots);

NodeList* NodeList::Create(JsonPool* pool) {
  void* memory = pool->Allocate(sizeof(ListWithSlots));
  if (!memory) return nullptr;
  auto* record = static_cast<ListWithSlots*>(memory);
  record->list.InitEmbedded(pool, record->slots);
  return &record->list;
}

NodeList* NodeList::CreateAt(void* memory, JsonPool* pool) {
  auto* record = static_cast<ListWithSlots*>(memory);
  record->list.InitEmbedded(pool, record->slots);
  record->list.flags = kShared;
  return &record->list;
}

void NodeList::Dispose() {
  ReleaseItems();
  if (!(flags & kShared)) pool->Release(this);
}

void NodeList::InitEmbedded(JsonPool* owner, NodeRecord** inlineStorage) {
  pool = owner;
  count = 0;
  capacity = kInitialCapacity;
  items = inlineStorage;
  inlineItems = inlineStorage;
  flags = 0;
}

// Capacities run 8, 17, 35. On failure the list keeps its old array and contents.
bool NodeList::Grow() {
  if (capacity > (INT32_MAX - 1) / 2) return false;
  int32_t grown = 2 * capacity + 1;
  auto** fresh =
      static_cast<NodeRecord**>(pool->Allocate(static_cast<size_t>(grown) * sizeof(NodeRecord*)));
  if (!fresh) return false;
  std::memcpy(fresh, items, static_cast<size_t>(count) * sizeof(NodeRecord*));
  // Comes after the copy, as it may free the source, and before the two assignments below, as it
  // resets items and capacity.
  ReleaseItems();
  items = fresh;
  capacity = grown;
  return true;
}

bool NodeList::Append(NodeRecord* node) {
  if (count == capacity && !Grow()) return false;
  items[count++] = node;
  return true;
}

bool NodeList::Insert(int32_t index, NodeRecord* node) {
  if (index < 0 || index > count) return false;
  if (count == capacity && !Grow()) return false;
  // The ranges overlap, hence memmove. Inserting at 2 in a list of 5 shifts three references;
  // inserting at count shifts none.
  std::memmove(items + index + 1, items + index,
               static_cast<size_t>(count - index) * sizeof(NodeRecord*));
  items[index] = node;
  ++count;
  return true;
}

bool NodeList::RemoveAt(int32_t index) {
  // Also turns away the -1 that IndexOf gives for an absent node.
  if (index < 0 || index >= count) return false;
  std::memmove(items + index, items + index + 1,
               static_cast<size_t>(count - index - 1) * sizeof(NodeRecord*));
  items[--count] = nullptr;
  return true;
}

int32_t NodeList::IndexOf(const NodeRecord* node) const {
  for (int32_t i = 0; i < count; ++i)
    if (items[i] == node) return i;
  return -1;
}

void NodeList::Reset() {
  ReleaseItems();
  items = inlineItems;
  capacity = kInitialCapacity;
  count = 0;
  std::memset(items, 0, kInitialCapacity * sizeof(NodeRecord*));
}

// count stays as it is, which Grow relies on.
void NodeList::ReleaseItems() {
  if (items != inlineItems) pool->Release(items);
  items = inlineItems;
  capacity = kInitialCapacity;
}

}  // namespace veltrane
