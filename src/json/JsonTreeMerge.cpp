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
  struct Frame {
    NodeRecord* target;
    const NodeRecord* source;
    int32_t next;
  };
  std::vector<Frame> frames{{target, source, 0}};
  bool last = false;
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next >= ChildCount(frame.source)) {
      frames.pop_back();
      continue;
    }
    const NodeRecord* member = ChildAt(frame.source, frame.next++);
    NodeRecord* into = frame.target;
    std::u16string_view key = KeyOf(member);
    NodeRecord* existing = into->value.table ? into->value.table->Find(key) : nullptr;
    if (existing) {
      if (existing->type == kJsonObject && member->type == kJsonObject) {
        // A nested merge that performs nothing answers false.
        last = false;
        frames.push_back({existing, member, 0});
        continue;
      }
      std::u16string keep(key);
      if (!AddCopy(into, keep, member)) return false;
      last = true;
    } else if (addMissing) {
      if (!AddCopy(into, key, member)) return false;
      last = true;
    }
  }
  return last;
}

}  // namespace veltrane
