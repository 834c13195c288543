#include "monitor/MonitorSession.h"

namespace veltrane {

MonitorSession::MonitorSession(WindowSystem& windowSystem, Settings runSettings,
                               ProbeRoutines routines, SessionHooks hooks)
    : window(windowSystem),
      settings(std::move(runSettings)),
      probes(routines),
      onRunStart(std::move(hooks.onRunStart)),
      events_(*this, std::move(hooks.onCreated)),
      listener_(hooks.listener) {
  runStopped.Open(true);
  // The program checked the CA file before it made the session.
  (void)transport.SetExtraCaFile(settings.caFile);
  transport.SetMaxBodyBytes(static_cast<size_t>(settings.maxBodyBytes));
  transport.SetRequestDeadlineSeconds(static_cast<int>(settings.requestDeadlineSeconds));
  taskPool.SetMessagePump(&window);
  window.SetEvents(&events_);
  if (listener_ != nullptr) window.Model().SetListener(listener_);
  window.SetExitRoutine([this] { StopForExit(); });
}

MonitorSession::~MonitorSession() {
  isRunning = 0;
  userStopped = true;
  runStopped.Set();
  runCancel.Cancel();
  closing.Cancel();
  const bool pump = window.IsWindowThread();
  taskPool.Stop(TaskPool::StopMode::kDropQueued, 0, pump);
  // A monitor thread still in its set-up may start the pool after the stop
  // above; once it has been joined, nothing can start it again.
  JoinRunThreads();
  taskPool.Stop(TaskPool::StopMode::kDropQueued, 0, pump);
  if (promoThread.joinable()) promoThread.join();
  window.SetExitRoutine(nullptr);
  if (listener_ != nullptr) window.Model().SetListener(nullptr);
  window.SetEvents(nullptr);
}

void MonitorSession::StopForExit() {
  isRunning = 0;
  userStopped = true;
  runStopped.Set();
  runCancel.Cancel();
  closing.Cancel();
  taskPool.Stop(TaskPool::StopMode::kNoWait, 0, false);
}

void MonitorSession::JoinRunThreads() {
  std::thread monitor;
  std::vector<StopThread> stops;
  {
    std::lock_guard lock(threadsMutex);
    monitor = std::move(monitorThread);
    stops = std::move(stopThreads);
  }
  if (monitor.joinable()) monitor.join();
  for (StopThread& stop : stops)
    if (stop.thread.joinable()) stop.thread.join();
}

}  // namespace veltrane
