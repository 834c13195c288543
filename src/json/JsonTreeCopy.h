#pragma once

namespace veltrane {

class JsonPool;
struct NodeRecord;

// Deep copies of nodes, made without recursion so any depth is copied.
// Numbers get a text form made from their value ("%.13g" for doubles, plain
// decimal for integers), not copied from the source. The copy is detached
// (no parent, no key). One thread; source and target pool may differ.
class JsonTreeCopy {
 public:
  // A copy of source in pool; null when source is null or the copy of the
  // node itself fails. A child whose copy fails is left out.
  [[nodiscard]] static NodeRecord* Copy(const NodeRecord* source, JsonPool* pool);
};

}  // namespace veltrane
