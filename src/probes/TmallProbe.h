#pragma once

#include <cstdint>

namespace veltrane {

// Checks whether Tmall item `index` (1-based, of tmallItems) can be bought
// in the chosen region, from the item data embedded in its mobile page: a
// sale that starts within 15 minutes is logged, more than 5 pieces in stock
// raise the alert, and checks that reach the quantity test end with the
// user's pause. A pool task, on a worker thread; every failure simply finds
// nothing.
void ProbeTmallItem(int index);

// Start times at or before this instant (ms since the epoch) are no
// scheduled sale.
inline constexpr std::int64_t kScheduledSaleInstant = 1580739748000;
// A scheduled sale that starts no more than this after now is announced.
inline constexpr std::int64_t kSaleStartWindowMs = 900000;
// More than this many pieces count as in stock.
inline constexpr int kQuantityThreshold = 5;

}  // namespace veltrane
