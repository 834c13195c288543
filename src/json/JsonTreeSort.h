#pragma once

#include <cstdint>
#include <functional>

namespace veltrane {

struct NodeRecord;

// The quicksort the document uses for member order and array elements:
// median of three moved to the front as the pivot, a hole-moving partition,
// not stable. Sub-ranges are kept on an explicit stack (smaller first), so
// neither long lists nor a bad comparator can exhaust the C++ stack.
class JsonTreeSort {
 public:
  using Compare = std::function<int32_t(NodeRecord*, NodeRecord*)>;
  static void Sort(NodeRecord** items, int32_t count, const Compare& compare);
};

}  // namespace veltrane
