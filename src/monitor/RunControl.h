#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/Deadline.h"
#include "concurrency/MessagePump.h"
#include "concurrency/WaitableEvent.h"
#include "http/CancelToken.h"

namespace veltrane {

class MonitorSession;

// Where a monitoring run stands. Clicks on the start/stop button are taken
// only in kStopped (a start) and kRunning (a stop); in the two states
// between, a start or a stop is under way (both dispatch the window's events
// while they wait) and a click is ignored, so one run can never begin inside
// another.
enum class RunState { kStopped, kStarting, kRunning, kStopping };

// The caption the start/stop button shows for a state: "开始" while stopped
// or starting, "停止" while running, "正在停止" while stopping (system text).
[[nodiscard]] const std::string& CaptionOf(RunState state);

// The one owner of a session's monitoring run: its state, which the button
// only shows, the flags the monitor thread, the probes and the pauses read,
// and the threads a run starts. There is one stop sequence (Halt, then the
// pool's stop), used by the button, an alert, a signal and the end of the
// session.
//
// Threads: Click and StopByUser on the window's thread; StopForAlert and the
// readers (IsHandingOut, AlertsAllowed, ClaimBrowser, WaitForStop, Cancel)
// on any thread; the monitor thread is started and joined here. The state
// observer is called on the thread that changed the state, outside any lock
// of this class; it must not call Click or StopByUser.
class RunControl {
 public:
  explicit RunControl(MonitorSession& session);
  ~RunControl();
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  [[nodiscard]] RunState State() const { return state_.load(); }

  // The button: a start when stopped (unless a list holds an entry that is
  // no item: then one log line names it), a stop when running, nothing while
  // a start or a stop is under way. Window's thread.
  void Click();
  // A stop that the user (a signal, the end of the program) asks for: the
  // run stops when it is running; nothing happens in another state.
  // Window's thread.
  void StopByUser();
  // What an alert that opens the browser asks for: the monitor hands out no
  // more and the pauses end at once, then a thread of its own stops the run
  // (a worker cannot wait for the pool it runs in), once any start or stop
  // under way has ended. It never starts a run. Any thread.
  void StopForAlert();

  // True while the monitor thread may hand out checks.
  [[nodiscard]] bool IsHandingOut() const { return handingOut_.load(); }
  // False once the user has stopped the run: a find made after that raises
  // no alert. An alert's own stop leaves it true, so that probes already
  // under way still report their finds.
  [[nodiscard]] bool AlertsAllowed() const { return !userStopped_.load(); }
  // True for the first caller of a run only: the browser opens once per run.
  [[nodiscard]] bool ClaimBrowser() { return !browserOpened_.exchange(true); }
  // Waits until `deadline` or until the run stops, whichever comes first;
  // true when the run stopped. Pauses and the hand-out spacing wait here.
  bool WaitForStop(const Deadline& deadline) {
    return stopped_.Wait(deadline) == WaitableEvent::WaitResult::kSignaled;
  }
  // Abandons the checks' requests in flight when the user stops the run.
  [[nodiscard]] CancelToken& Cancel() { return cancel_; }
  // The number of a check that begins now: checks are numbered in the order
  // they begin, over the life of the session.
  [[nodiscard]] std::uint64_t BeginCheck() { return ++checksBegun_; }

  // True once the monitor thread of the last run has returned.
  [[nodiscard]] bool MonitorThreadDone() const { return monitorThreadDone_.load(); }

  // Told of every change of state; empty: nobody. Set before the first run.
  void SetStateObserver(std::function<void(RunState)> observer);

  // The end of the session's pushes, once its checks have ended: the
  // outbox sends what it holds for up to PushGraceSeconds (dispatching the
  // window's events meanwhile when called on its thread), then abandons the
  // rest with one log line. A stop never calls it: the button does not wait
  // for the outbox. Later calls return at once. Window's thread or the end.
  void FinishPushes();

  // The end of the session: halts the run, stops the pool (waiting for its
  // running tasks, dispatching the window's events when on its thread),
  // joins every thread and then finishes the pushes. Call once, before the
  // session's members go.
  void Shutdown();
  // The end of a process that ends at once: halts the run, asks the pool to
  // stop without waiting for anything and finishes the pushes without
  // dispatching the window's events.
  void ShutdownNow();

 private:
  // The flags of a stop, in the order the readers need them: no more
  // hand-outs, no more alerts (when the user stopped), pauses end, the
  // checks' requests in flight abandoned (when the user stopped; the
  // outbox's pushes have a token of their own).
  void Halt(bool byUser);
  // Whether every entry of both lists is an item id or link with good
  // options; the first that is not is named in the log with why, and the run
  // does not start.
  bool ListsAreItems();
  void FinishPushes(MessagePump* pump);
  void Start();
  // The pool's stop and the caption back at "开始"; the state must be
  // kStopping. Window's thread or a stop thread.
  void FinishStop();
  void EndPreviousRun();
  // Moves to `to`, from `from` only when given; false when the state was
  // another. The button shows the new state, and the observer is told.
  bool Enter(RunState to, std::optional<RunState> from = std::nullopt);
  void JoinThreads();
  // Joins the stop threads that have ended, so that a program that alerts
  // for days keeps no dead threads around. Holds threadsMutex_.
  void ReapStopThreads();

  MonitorSession& session_;
  std::atomic<RunState> state_{RunState::kStopped};
  std::atomic<bool> handingOut_{false};
  std::atomic<bool> userStopped_{false};
  std::atomic<bool> browserOpened_{false};
  std::atomic<std::uint64_t> checksBegun_{0};
  // Signalled while no run is active.
  WaitableEvent stopped_{WaitableEvent::Mode::kManualReset};
  CancelToken cancel_;
  std::function<void(RunState)> observer_;

  std::mutex threadsMutex_;
  std::thread monitorThread_;  // guarded by threadsMutex_
  std::atomic<bool> monitorThreadDone_{true};
  struct StopThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<StopThread> stopThreads_;  // guarded by threadsMutex_
};

}  // namespace veltrane
