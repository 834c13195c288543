#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/TaskPool.h"
#include "concurrency/TextQueue.h"
#include "concurrency/WaitableEvent.h"
#include "http/CancelToken.h"
#include "http/TransportSettings.h"
#include "monitor/AlertGate.h"
#include "monitor/OncePerRun.h"
#include "monitor/ShopHealth.h"
#include "monitor/WindowHandlers.h"
#include "monitor/WindowSystem.h"
#include "settings/RegionTable.h"
#include "settings/Settings.h"

namespace veltrane {

// The two task routines a monitoring run hands to the pool, each called on a
// worker with a 1-based index into its own list as the parameter and the
// session (its address) as the key.
struct ProbeRoutines {
  TaskPool::Routine jd = nullptr;
  TaskPool::Routine tmall = nullptr;
};

// What a front end adds to the session's handling of the window's events.
struct SessionHooks {
  // Runs on the window's thread right after the created event's handler.
  std::function<void()> onCreated;
  // Told of every change of a control, on the thread that made it.
  WindowModel::Listener* listener = nullptr;
  // Runs on the window's thread each time a run starts (the window
  // remembers the values it starts with).
  std::function<void()> onRunStart;
};

// Everything one program window monitors with: the settings, the item lists
// and region rows, the pool, the log queue and the state of the run, over a
// window system it holds by reference. The front end makes one for the life
// of its window; the handlers get it by reference, the probes through their
// task's key. Two sessions are independent of each other.
//
// Construction wires the window to the session (events, pump, listener, exit
// routine), in that order; the window's loop may start after it. Destruction
// stops whatever still runs (the pool, waiting for running tasks; the
// monitor, stop and lookup threads, joined) and unhooks the window: call it
// on the window's thread or once the loop has ended, never on a worker.
//
// Which thread writes what:
// - isRunning: the window's thread, alert threads; read by the monitor thread.
// - jdItems, tmallItems, regionIndex: the monitor thread, before its first
//   task of a run; only read by the probes afterwards.
// - the region columns: the window's thread in OnWindowCreated.
// - logQueue, taskPool, transport and the run's notices guard themselves.
class MonitorSession {
 public:
  MonitorSession(WindowSystem& windowSystem, Settings runSettings, ProbeRoutines routines,
                 SessionHooks hooks = {});
  ~MonitorSession();
  MonitorSession(const MonitorSession&) = delete;
  MonitorSession& operator=(const MonitorSession&) = delete;

  // The exit routine of a window that ends the process at once: asks the
  // pool to stop without waiting and frees nothing, because workers that are
  // still inside a task may read the session until the process is gone.
  void StopForExit();

  WindowSystem& window;
  const Settings settings;
  const ProbeRoutines probes;
  // The hook of the same name; empty when the front end gave none.
  const std::function<void()> onRunStart;
  // CA bundle, body limit and time-outs of this session's requests, made
  // from the settings.
  TransportSettings transport;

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
  // Abandons every request when the session ends (the promotion lookup).
  CancelToken closing;
  // Notices a run gives once (a sale that starts soon), and the state of the
  // shop services; both start afresh with each run.
  OncePerRun saleNotices;
  // Items whose own failure (a missing page, data the check cannot read)
  // the run has named; like the sale notices, once per run.
  OncePerRun itemFailures;
  // Counts the checks of the run as they begin, so that the alert policy can
  // read the results of overlapping checks of one item in that order.
  std::atomic<std::uint64_t> checksBegun{0};
  // The alert policy's memory of each item, and the push limit.
  AlertGate alertGate{settings.alertPolicy, settings.alertRemindMinutes};
  ShopHealth shopHealth{*this};

  // The threads a run starts, kept so that a new run can wait for the old
  // monitor thread and the end of the session can join everything.
  std::mutex threadsMutex;
  std::thread monitorThread;
  std::atomic<bool> monitorThreadDone{true};
  struct StopThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<StopThread> stopThreads;
  // The start-up promotion lookup, off the window's thread so that neither
  // the window nor a run waits for it.
  std::thread promoThread;

 private:
  void JoinRunThreads();

  MonitorWindowEvents events_;
  WindowModel::Listener* listener_;
};

}  // namespace veltrane
