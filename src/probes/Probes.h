#pragma once

#include "monitor/MonitorSession.h"
#include "probes/CheckResult.h"

namespace veltrane {

// The JD and Tmall probes as the monitoring run's two task routines: each
// runs its probe, then CheckFinished with the result.
[[nodiscard]] ProbeRoutines StockProbeRoutines();

// What follows every check on its worker: the user's pause, except after a
// sale about to start. Worker thread.
void CheckFinished(MonitorSession& session, const CheckResult& result);

}  // namespace veltrane
