/*
 * Ties a session to its window and takes it apart again. The transport limits and the pool's
 * message pump are set before the window gets its event handler. Teardown cancels first, then
 * waits for the threads, and unhooks the window last.
 */
#include "monitor/MonitorSession.h"

#include "monitor/EventLog.h"

namespace veltrane {

MonitorSession::MonitorSession(WindowSystem& windowSystem, Settings runSettings,
                               ProbeRoutines routines, SessionHooks hooks)
    : window(windowSystem),
      settings(std::move(runSettings)),
      probes(routines),
      onRunStart(std::move(hooks.onRunStart)),
      onLogEntry(std::move(hooks.onLogEntry)),
      events_(*this, std::move(hooks.onCreated)),
      listener_(hooks.listener) {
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
  // Comes before the join below, so that a lookup still under way is abandoned instead of waited
  // out.
  closing.Cancel();
  run.Shutdown();
  if (promoThread.joinable()) promoThread.join();
  // The routine captured `this`, so it must not stay with a window that outlives the session.
  window.SetExitRoutine(nullptr);
  if (listener_ != nullptr) window.Model().SetListener(nullptr);
  window.SetEvents(nullptr);
}

OutboxSetup MonitorSession::PushSetup() {
  // Runs while members are still being initialised: `settings` and `transport` are declared ahead
  // of the outbox, so they exist before it and outlive it.
  return OutboxSetup{
      .serviceHost = settings.pushServiceHost,
      .channels = settings.pushChannels,
      .transport = &transport,
      .maxAnswerBytes = static_cast<std::size_t>(settings.pushAnswerMaxBytes),
      .queueLimit = kOutboxQueueLimit,
      .log = [this](const std::string& line) { WriteLog(*this, line, LogKind::kPush); }};
}

ShopPacer::LogLine MonitorSession::PacerLog() {
  return [this](const std::string& line) { WriteLog(*this, line); };
}

// Unlike the destructor, this neither joins the lookup thread nor removes the window's hooks.
void MonitorSession::StopForExit() {
  closing.Cancel();
  run.ShutdownNow();
}

}  // namespace veltrane
