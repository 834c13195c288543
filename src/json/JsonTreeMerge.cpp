#include "json/JsonTreeMerge.h"

#include <string_view>
#include <vector>

#include "json/JsonPool.h"
#include "json/JsonTreeCopy.h"
#include "json/MemberTable.h"
#include "json/NodeRecord.h"

namespace veltrane {
namespace {

std::u16string_view KeyOf(const NodeRecord* node) {
  return {node->key ? node->key : u"", static_cast<size_t>(node->keyLength)};
}

// Puts a copy of source under key in object (replacing a member in place).
bool AddCopy(NodeRecord* object, std::u16string_view key, const NodeRecord* source) {
  NodeRecord* copy = JsonTreeCopy::Copy(source, object->pool);
  if (!copy) return false;
  if (!object->value.table && !(object->value.table = MemberTable::Create(object->pool))) {
    ClearNode(copy);
    return false;
  }
  MemberTable::AddResult added = object->value.table->Add(object, copy, key, KeyHash(key), -1);
  if (!added.ok) {
    ClearNode(copy);
    return false;
  }
  if (added.replaced) ClearNode(added.replaced);
  return true;
}

}  // namespace

bool JsonTreeMerge::Merge(NodeRecord* target, const NodeRecord* source, bool addMissing) {
  if (!target || !source) return false;
  if (target->type != kJsonObject || source->type != kJsonObject) {
    NodeRecord* parent = target->parent;
    if (!target->key || !parent || parent->type != kJsonObject) return false;
    // The key text goes with the member being replaced, so keep a copy.
    std::u16string key(KeyOf(target));
    return AddCopy(parent, key, source);
  }
  JsonPool::Hold hold(*target->pool);
  // Each frame is one object-into-object merge; performed says whether it
  // has merged or added anything yet, which is its answer when it ends.
  struct Frame {
    NodeRecord* target;
    const NodeRecord* source;
    int32_t next;
    bool performed;
  };
  std::vector<Frame> frames{{target, source, 0, false}};
  while (true) {
    Frame& frame = frames.back();
    if (frame.next >= ChildCount(frame.source)) {
      bool performed = frame.performed;
      frames.pop_back();
      if (frames.empty()) return performed;
      // A nested merge that fails, also by performing nothing, ends the
      // whole merge: the members after it are left as they are.
      if (!performed) return false;
      frames.back().performed = true;
      continue;
    }
    const NodeRecord* member = ChildAt(frame.source, frame.next++);
    NodeRecord* into = frame.target;
    std::u16string_view key = KeyOf(member);
    NodeRecord* existing = into->value.table ? into->value.table->Find(key) : nullptr;
    if (existing) {
      if (existing->type == kJsonObject && member->type == kJsonObject) {
        frames.push_back({existing, member, 0, false});
        continue;
      }
      std::u16string keep(key);
      if (!AddCopy(into, keep, member)) return false;
      frame.performed = true;
    } else if (addMissing) {
      if (!AddCopy(into, key, member)) return false;
      frame.performed = true;
    }
  }
}

}  // namespace veltrane
