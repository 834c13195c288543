/*
 * Copies a tree in two steps: CopyOne makes a single node with its scalar value, and Copy links
 * such nodes together, working through a list of containers whose children are still to be copied.
 */
#include "json/JsonTreeCopy.h"

#include <string_view>
#include <vector>

#include "json/JsonPool.h"
#include "json/MemberTable.h"
#include "json/NodeList.h"
#include "json/NodeRecord.h"

namespace veltrane {
namespace {

// Containers fall to the default case and come back empty; Copy fills them.
NodeRecord* CopyOne(const NodeRecord* source, JsonPool* pool) {
  NodeRecord* copy = NewNode(pool, source->type);
  if (!copy) return nullptr;
  bool ok = true;
  switch (source->type) {
    case kJsonDouble:
      ok = SetDoubleValue(copy, source->value.number);
      break;
    case kJsonInteger:
      ok = SetIntegerValue(copy, source->value.integer);
      break;
    case kJsonBoolean:
      SetBooleanValue(copy, source->value.boolean != 0);
      break;
    case kJsonString:
      ok = SetStringValue(copy, TextView(source->value.string));
      break;
    default:
      break;
  }
  if (!ok) {
    ClearNode(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace

NodeRecord* JsonTreeCopy::Copy(const NodeRecord* source, JsonPool* pool) {
  if (!source || !pool) return nullptr;
  // Keeps a hold on the target pool until the whole copy is done.
  JsonPool::Hold hold(*pool);
  NodeRecord* root = CopyOne(source, pool);
  if (!root) return nullptr;
  struct Pair {
    const NodeRecord* from;
    NodeRecord* to;
  };
  std::vector<Pair> pending;
  // Only nodes with children are queued, so an empty container gets no list or table here.
  if (ChildCount(source) > 0) pending.push_back({source, root});
  while (!pending.empty()) {
    Pair pair = pending.back();
    pending.pop_back();
    int32_t count = ChildCount(pair.from);
    // Containers are taken last in, first out, but the children of each are linked in index order,
    // so siblings keep their order.
    for (int32_t k = 0; k < count; ++k) {
      const NodeRecord* child = ChildAt(pair.from, k);
      NodeRecord* copy = CopyOne(child, pool);
      if (!copy) continue;
      bool linked;
      if (pair.to->type == kJsonArray) {
        if (!pair.to->value.list) pair.to->value.list = NodeList::Create(pool);
        linked = pair.to->value.list && pair.to->value.list->Append(copy);
        if (linked) copy->parent = pair.to;
      } else {
        if (!pair.to->value.table) pair.to->value.table = MemberTable::Create(pool);
        std::u16string_view key(child->key ? child->key : u"",
                                static_cast<size_t>(child->keyLength));
        linked = pair.to->value.table &&
                 pair.to->value.table->Add(pair.to, copy, key, KeyHash(key), -1).ok;
      }
      // A copy that could not be linked is never queued, so its whole subtree is left out while
      // its siblings go on.
      if (!linked) {
        ClearNode(copy);
        continue;
      }
      if (ChildCount(child) > 0) pending.push_back({child, copy});
    }
  }
  return root;
}

}  // namespace veltrane
