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
#include "http/CancelToken.h"
#include "http/TransportSettings.h"
#include "monitor/AlertGate.h"
#include "monitor/ItemBoard.h"
#include "monitor/ItemFactsCache.h"
#include "monitor/LogEntry.h"
#include "monitor/OncePerRun.h"
#include "monitor/RunControl.h"
#include "monitor/ShopHealth.h"
#include "monitor/ShopPacers.h"
#include "monitor/WindowHandlers.h"
#include "monitor/WindowSystem.h"
#include "push/PushOutbox.h"
#include "settings/ItemIds.h"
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
  // Gets every log entry on the window's thread, right after the window's
  // log has shown it (the headless front end prints it).
  std::function<void(const LogEntry&)> onLogEntry;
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
// monitor, stop and lookup threads, joined), gives the outbox the grace of
// the settings (RunControl::Shutdown) and unhooks the window: call it on the
// window's thread or once the loop has ended, never on a worker.
//
// Members and their threads (anything not named here is set up by the
// constructor and only read afterwards):
// - run: the run's state, flags and threads; see RunControl for its rules.
// - jdItems, tmallItems, their options, regionIndex: written by the monitor thread before
//   its first task of a run; only read by the probes afterwards.
// - the region columns: written on the window's thread in OnWindowCreated,
//   before the first run; read by the probes.
// - taskPool, logQueue, transport, closing, the run's notices, alertGate,
//   shopHealth, pacers, board, jdFacts and outbox guard themselves: any thread.
// - promoThread: the window's thread only.
class MonitorSession {
 public:
  MonitorSession(WindowSystem& windowSystem, Settings runSettings, ProbeRoutines routines,
                 SessionHooks hooks = {});
  ~MonitorSession();
  MonitorSession(const MonitorSession&) = delete;
  MonitorSession& operator=(const MonitorSession&) = delete;

  // The exit routine of a window that ends the process at once: asks the
  // pool to stop without waiting, gives the outbox its grace (without
  // dispatching the window's events: the window is going) and frees
  // nothing, because workers that are still inside a task may read the
  // session until the process is gone.
  void StopForExit();

  WindowSystem& window;
  const Settings settings;
  const ProbeRoutines probes;
  // The hook of the same name; empty when the front end gave none.
  const std::function<void()> onRunStart;
  const std::function<void(const LogEntry&)> onLogEntry;
  // CA bundle, body limit and time-outs of this session's requests, made
  // from the settings.
  TransportSettings transport;

  TaskPool taskPool;
  std::vector<std::string> jdItems;
  std::vector<std::string> tmallItems;
  // What the user asked of each item (a target price, a region of its own),
  // by the index of jdItems and tmallItems; an index past the end asked
  // nothing.
  std::vector<WatchedItem> jdOptions;
  std::vector<WatchedItem> tmallOptions;
  TextQueue logQueue;
  std::array<std::string, kRegionCount> provinceNames;
  std::array<std::string, kRegionCount> jdAreaCodes;
  std::array<std::string, kRegionCount> tmallAreaIds;
  std::atomic<std::int32_t> regionIndex{0};

  // Abandons every request when the session ends (the promotion lookup).
  CancelToken closing;
  // Notices a run gives once (a sale that starts soon), and the state of the
  // shop services; both start afresh with each run.
  OncePerRun saleNotices;
  // Items whose own failure (a missing page, data the check cannot read)
  // the run has named; like the sale notices, once per run.
  OncePerRun itemFailures;
  // The alert policy's memory of each item, and the push limit.
  AlertGate alertGate{settings.alertPolicy, settings.alertRemindMinutes};
  ShopHealth shopHealth{*this};
  // How hard each shop is asked: holds after a push-back, the request rate,
  // the proxies. Kept over runs, as a shop's hold is.
  ShopPacers pacers{settings.pacing, shopHealth, PacerLog()};
  // Every watched item and what its last check saw.
  ItemBoard board;
  // The name, category and seller id of each JD item, read from its page
  // and seller check, for ItemPageRefreshSeconds.
  ItemFactsCache jdFacts{std::chrono::seconds(settings.itemPageRefreshSeconds)};
  // Where the alerts' pushes wait and go from, on threads of their own: a
  // check only hands its push over, and a stop of the checks leaves the
  // outbox to finish (RunControl gives it its grace at the end).
  PushOutbox outbox{PushSetup()};
  // The start-up promotion lookup, off the window's thread so that neither
  // the window nor a run waits for it.
  std::thread promoThread;

  // Declared last: its threads use every member above, and the destructor
  // shuts it down before any of them goes.
  RunControl run{*this};

 private:
  // The outbox's destinations and limits from the settings; its lines go to
  // the log.
  [[nodiscard]] OutboxSetup PushSetup();
  // Where the pacers' lines go: the log.
  [[nodiscard]] ShopPacer::LogLine PacerLog();

  MonitorWindowEvents events_;
  WindowModel::Listener* listener_;
};

}  // namespace veltrane
