#pragma once

#include <cstddef>
#include <cstdint>

#include "monitor/CheckResult.h"

namespace veltrane {

class MonitorSession;

// Checks whether Tmall item `index` (1-based, of tmallItems) can be bought
// in the chosen region, from the item data embedded in its mobile page: a
// sale that starts within 15 minutes is logged (once per run) and gives
// kSaleSoon, more than 5 pieces in stock raise the alert. On a worker
// thread; a failure finds nothing and is told to the log as the service's or
// the item's. `check` is the check's number (RunControl::BeginCheck). The
// caller pauses as the result says (CheckFinished).
[[nodiscard]] CheckResult ProbeTmallItem(MonitorSession& session, int index, std::uint64_t check);

// Start times at or before this instant (ms since the epoch) are no
// scheduled sale.
inline constexpr std::int64_t kScheduledSaleInstant = 1580739748000;
// A scheduled sale that starts no more than this after now is announced.
inline constexpr std::int64_t kSaleStartWindowMs = 900000;
// More than this many pieces count as in stock.
inline constexpr int kQuantityThreshold = 5;
// Item data longer than this is not handed to the script engine: its string
// table samples long strings, so data made of strings that differ only
// where it does not look costs time that grows with the square of the size
// (0.6 s at this size on a 2-core machine, 1.4 s at twice it). Real item
// data is a few tens of kilobytes.
inline constexpr std::size_t kMaxItemDataBytes = 512 * 1024;

}  // namespace veltrane
