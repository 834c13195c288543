#pragma once

#include "monitor/CheckResult.h"
#include "monitor/MonitorSession.h"

namespace veltrane {

// The JD and Tmall probes as the monitoring run's two task routines: each
// runs its probe, then CheckFinished with the result.
[[nodiscard]] ProbeRoutines StockProbeRoutines();

// What follows every check of item `index` (1-based in its shop's list) on
// its worker: the board shows the result, then the user's pause, except
// after a sale about to start. Worker thread.
void CheckFinished(MonitorSession& session, Shop shop, int index, const CheckResult& result);

}  // namespace veltrane
