#pragma once

namespace veltrane {

struct NodeRecord;

// Merges a source tree into a target node. Object into object: each source
// member whose key the target has is merged into that member (recursively);
// a missing one is added as a deep copy when addMissing is set and skipped
// otherwise. Any other pairing replaces the target, in place, by a deep copy
// of the source, provided the target is a keyed member of an object. The
// result is that of the last merge or add performed (false when none was).
// A nested merge or an add that answers false ends the whole merge with
// false at once, so later members are not merged; what was merged before
// stays. The source is never changed; copies go into the target's pool.
// Walks without recursion. One thread.
class JsonTreeMerge {
 public:
  [[nodiscard]] static bool Merge(NodeRecord* target, const NodeRecord* source, bool addMissing);
};

}  // namespace veltrane
