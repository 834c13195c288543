/*
 * Sorts an array of node pointers in place by repeatedly splitting a range around a pivot.
 */
#include "json/JsonTreeSort.h"

#include <utility>
#include <vector>

namespace veltrane {

void JsonTreeSort::Sort(NodeRecord** list, int32_t count, const Compare& cmp) {
  if (!list || count < 2) return;
  std::vector<std::pair<int32_t, int32_t>> ranges{{0, count - 1}};
  while (!ranges.empty()) {
    auto [lo, hi] = ranges.back();
    ranges.pop_back();
    if (lo >= hi) continue;
    int32_t mid = lo + (hi - lo) / 2;
    // These swaps leave the largest of the three at hi and the median at lo: 3, 1, 2 becomes 2, 1,
    // 3.
    if (cmp(list[lo], list[hi]) > 0) std::swap(list[lo], list[hi]);
    if (cmp(list[mid], list[hi]) > 0) std::swap(list[hi], list[mid]);
    if (cmp(list[mid], list[lo]) > 0) std::swap(list[mid], list[lo]);
    // Saving the pivot opens a hole at lo, so the scan from the right must go first to fill it.
    NodeRecord* pivot = list[lo];
    int32_t l = lo, r = hi;
    while (l < r) {
      while (l < r && cmp(list[r], pivot) >= 0) --r;
      if (l < r) list[l++] = list[r];
      while (l < r && cmp(list[l], pivot) <= 0) ++l;
      if (l < r) list[r--] = list[l];
    }
    list[l] = pivot;
    // The two halves are independent; the larger waits below the smaller.
    std::pair<int32_t, int32_t> left{lo, l - 1}, right{l + 1, hi};
    if (left.second - left.first > right.second - right.first) std::swap(left, right);
    ranges.push_back(right);
    ranges.push_back(left);
  }
}

}  // namespace veltrane
