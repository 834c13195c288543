#pragma once

#include <cstdint>

namespace veltrane {

class MonitorSession;

// Click handler of the start/stop button: a start when no run is going, a
// stop when one is ("正在停止", then "开始" once every worker has ended),
// nothing while a start or a stop is under way. Window's thread.
void OnStartStopClicked(MonitorSession& session);

// Thread routine of a monitoring run: reads the settings from the window,
// starts the pool and hands one probe to every free worker, pass after pass,
// until the run stops handing out.
void MonitorThread(MonitorSession& session);

// The pause a check makes after it: the interval of the pause box in
// milliseconds, read now and spread by the settings' PauseJitterPercent,
// ended at once when the run stops. Worker thread.
void PauseAfterCheck(MonitorSession& session);

// A pause of `ms` spread by up to `percent` of it either way: `random` in
// [0, 1) picks where (0.5: the pause itself). A pause of 0 stays 0.
[[nodiscard]] std::int64_t JitteredPauseMs(std::int64_t ms, std::int64_t percent, double random);

}  // namespace veltrane
