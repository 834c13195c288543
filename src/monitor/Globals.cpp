/*
 * Owns the one Globals object of the process and ends it in two ways: a full shutdown that joins
 * the threads and frees it, and a quick exit that only signals. Both raise the stop flags, the
 * event and the cancel tokens before they stop the pool, so that tasks waiting on them can end
 * early.
 */
#include "monitor/Globals.h"

#include <memory>

namespace veltrane {
namespace {
std::unique_ptr<Globals> globals;

void JoinRunThreads(Globals& g) {
  std::thread monitor;
  std::vector<Globals::StopThread> stops;
  {
    // The handles are moved out under the lock but joined after it is released, so a thread that
    // needs threadsMutex to finish cannot deadlock with this one.
    std::lock_guard lock(g.threadsMutex);
    monitor = std::move(g.monitorThread);
    stops = std::move(g.stopThreads);
  }
  if (monitor.joinable()) monitor.join();
  for (Globals::StopThread& stop : stops)
    if (stop.thread.joinable()) stop.thread.join();
}
}  // namespace

void InitGlobals(WindowSystem& window, Settings settings, ProbeRoutines probes) {
  globals = std::make_unique<Globals>(window, std::move(settings), probes);
}

void FreeGlobals() {
  if (!globals) return;
  Globals& g = *globals;
  g.isRunning = 0;
  g.userStopped = true;
  g.runStopped.Set();
  g.runCancel.Cancel();
  g.closing.Cancel();
  const bool pump = OnWindowThread();
  g.taskPool.Stop(TaskPool::kStopDropQueued, 0, pump);
  // A monitor thread still in its set-up may start the pool after the stop
  // above; once it has been joined, nothing can start it again.
  JoinRunThreads(g);
  if (g.promoThread.joinable()) g.promoThread.join();
  g.taskPool.Stop(TaskPool::kStopDropQueued, 0, pump);
  globals.reset();
}

void StopGlobalsForExit() {
  if (!globals) return;
  globals->isRunning = 0;
  globals->userStopped = true;
  globals->runStopped.Set();
  globals->runCancel.Cancel();
  globals->closing.Cancel();
  globals->taskPool.Stop(TaskPool::kStopNoWait, 0, false);
}

Globals& TheGlobals() { return *globals; }

bool HaveGlobals() { return globals != nullptr; }

}  // namespace veltrane
