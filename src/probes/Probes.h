#pragma once

#include "monitor/MonitorSession.h"

namespace veltrane {

// The JD and Tmall probes as the monitoring run's two task routines.
[[nodiscard]] ProbeRoutines StockProbeRoutines();

}  // namespace veltrane
