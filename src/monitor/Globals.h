#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/TaskPool.h"
#include "concurrency/TextQueue.h"
#include "concurrency/WaitableEvent.h"
#include "http/CancelToken.h"
#include "monitor/OncePerRun.h"
#include "monitor/RegionTable.h"
#include "monitor/Settings.h"
#include "monitor/ShopHealth.h"
#include "monitor/WindowSystem.h"

namespace veltrane {

// The two task routines a monitoring run hands to the pool, each called on a
// worker with a 1-based index into its own list.
struct ProbeRoutines {
  TaskPool::Routine jd = nullptr;
  TaskPool::Routine tmall = nullptr;
};

// The process-wide objects: made by InitGlobals before the window exists and
// released by FreeGlobals. Which thread writes what:
// - isRunning: the window's thread, alert threads; read by the monitor thread.
// - jdItems, tmallItems, regionIndex: the monitor thread, before its first
//   task of a run; only read by the probes afterwards.
// - the region columns: the window's thread in OnWindowCreated.
// - logQueue, taskPool and the run's notices guard themselves.
struct Globals {
  Globals(WindowSystem& windowSystem, Settings runSettings, ProbeRoutines routines)
      : window(windowSystem), settings(std::move(runSettings)), probes(routines) {
    runStopped.Open(true);
  }

  WindowSystem& window;
  const Settings settings;
  const ProbeRoutines probes;

  std::atomic<std::int32_t> isRunning{0};
  TaskPool taskPool;
  std::vector<std::string> jdItems;
  std::vector<std::string> tmallItems;
  TextQueue logQueue;
  std::array<std::string, kRegionCount> provinceNames;
  std::array<std::string, kRegionCount> jdAreaCodes;
  std::array<std::string, kRegionCount> tmallAreaIds;
  std::atomic<std::int32_t> regionIndex{0};

  // True while a start or a stop is under way. A click that comes meanwhile
  // (the waits of both pump the window's events) is ignored, so one run can
  // never begin inside another.
  std::atomic<bool> runTransition{false};
  // Signalled while no run is active. The probes' pauses and the monitor's
  // hand-out spacing wait on it, so that a stop ends them at once.
  WaitableEvent runStopped{WaitableEvent::Mode::kManualReset};
  // Set when the user (not an alert) stopped the run: finds made after it
  // raise no alert.
  std::atomic<bool> userStopped{false};
  // Set by the first alert of a run that opened the browser.
  std::atomic<bool> browserOpened{false};
  // Abandons the requests of the run in flight: cancelled when the user stops
  // the run, armed again at the next start.
  CancelToken runCancel;
  // Abandons every request when the program ends (the promotion lookup).
  CancelToken closing;
  // The start-up promotion lookup, off the window's thread so that neither
  // the window nor a run waits for it; joined by FreeGlobals.
  std::thread promoThread;
  // Notices a run gives once (a sale that starts soon), and the state of the
  // shop services; both start afresh with each run.
  OncePerRun saleNotices;
  ShopHealth shopHealth;

  // The threads a run starts, kept so that a new run can wait for the old
  // monitor thread and a clean shutdown can join everything.
  std::mutex threadsMutex;
  std::thread monitorThread;
  std::atomic<bool> monitorThreadDone{true};
  struct StopThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<StopThread> stopThreads;
};

// Creates the process-wide objects. Called once, before the window is made.
void InitGlobals(WindowSystem& window, Settings settings, ProbeRoutines probes);

// Stops whatever still runs (the pool, waiting for running tasks; the monitor
// and stop threads, joined) and releases the objects. Not on a worker thread.
void FreeGlobals();

// The exit routine of a window that ends the process at once: asks the pool
// to stop without waiting and frees nothing, because workers that are still
// inside a task may read the objects until the process is gone.
void StopGlobalsForExit();

// The objects made by InitGlobals. Valid until FreeGlobals.
[[nodiscard]] Globals& TheGlobals();

// Whether InitGlobals has run and FreeGlobals has not.
[[nodiscard]] bool HaveGlobals();

}  // namespace veltrane
