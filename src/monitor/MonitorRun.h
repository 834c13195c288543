#pragma once

namespace veltrane {

class MonitorSession;

// Click handler of the start/stop button: starts a monitoring run when the
// caption reads "开始", otherwise stops the run ("正在停止", then "开始" once
// every worker has ended). Window's thread.
void OnStartStopClicked(MonitorSession& session);

// What an alert that opens the browser asks for: a stop of the run on a
// thread of its own (a worker cannot wait for the pool it runs in). The stop
// happens only if the caption still reads "停止" when that thread looks;
// it never starts a run. Any thread.
void RequestRunStop(MonitorSession& session);

// Thread routine of a monitoring run: reads the settings from the window,
// starts the pool and hands one probe to every free worker, pass after pass,
// until the run's flag is cleared.
void MonitorThread(MonitorSession& session);

// The pause a probe makes after a check: the interval of 编辑框3 in
// milliseconds, read now, ended at once when the run stops. Worker thread.
void PauseAfterCheck(MonitorSession& session);

// False once the user has stopped the run (the button, a signal, the end of
// the window): a find made after that raises no alert. An alert's own stop
// leaves it true, so that probes already under way still report their finds.
// Any thread.
[[nodiscard]] bool AlertsAllowed(const MonitorSession& session);

}  // namespace veltrane
