#pragma once

#include <string>

#include "monitor/MonitorSession.h"

namespace veltrane {

// What the user asked of item `index` (1-based in its shop's list) of the
// running session: see WatchedItem. Worker threads, while the run lasts.

// The region row (1-based) the item is checked for: its own "@REGION", else
// the run's.
[[nodiscard]] int RegionRowOf(const MonitorSession& session, Shop shop, int index);

// Why the price keeps the item, in stock, from alerting: empty when it does
// not (no target, or the price at or below it); else the board's words, in
// system text: the price is unknown (the answer gave none, or none that
// reads as yuan), or above the target.
[[nodiscard]] std::string PriceHoldsBack(const MonitorSession& session, Shop shop, int index,
                                         const std::string& price);

}  // namespace veltrane
