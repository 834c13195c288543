#include "platform/headless/HeadlessFrontEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "monitor/BoardTable.h"
#include "monitor/ControlValuesOnModel.h"
#include "monitor/HeadlessWindowSystem.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorSession.h"
#include "platform/headless/BoardSignal.h"
#include "platform/headless/ServiceStatus.h"
#include "platform/headless/StopSignals.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// One write of formatted entries, flushed at once: a reader of the stream
// (a terminal, the journal) sees each entry as it happens.
void Print(std::FILE* out, const std::string& utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  std::fflush(out);
}

// The end of a headless run, on the window's thread once the checks have
// stopped: the outbox gets its grace first (the window's events are
// dispatched meanwhile, so that its lines are printed and a signal is
// heard), then the loop ends behind the lines it logged. The first call
// does it; later ones, nested in its wait or not, return.
class RunEnd {
 public:
  RunEnd(MonitorSession& session, HeadlessWindowSystem& window)
      : session_(session), window_(window) {}

  void AfterPushes() {
    if (ending_) return;
    ending_ = true;
    session_.run.FinishPushes();
    window_.PostToWindowThread([this] { window_.Quit(0); });
  }

 private:
  MonitorSession& session_;
  HeadlessWindowSystem& window_;
  bool ending_ = false;  // window's thread only
};

// Ends the message loop once a run that was started has stopped (by the
// user's signal, the time limit or an alert that opened the browser).
class RunEndWatcher {
 public:
  explicit RunEndWatcher(HeadlessWindowSystem& window) : window_(window) {}

  // Before the first run; the session's end, which outlives the watcher's use.
  void SetEnd(RunEnd* end) { end_ = end; }

  void StateChanged(RunState state) {
    if (state == RunState::kRunning) started_ = true;
    if (state == RunState::kStopped && started_) {
      // Lines the last tasks logged are still queued behind this call.
      window_.PostToWindowThread([this] { end_->AfterPushes(); });
    }
  }

 private:
  HeadlessWindowSystem& window_;
  RunEnd* end_ = nullptr;
  std::atomic<bool> started_{false};
};

// How often a service manager is told the board's summary.
constexpr std::chrono::seconds kStatusEvery{5};

// Stops a run that is still going, then ends the loop after the pushes.
// Window's thread.
void StopAndQuit(MonitorSession& session, HeadlessWindowSystem& window, RunEnd& end) {
  session.run.StopByUser();
  switch (session.run.State()) {
    case RunState::kStopped:
      end.AfterPushes();
      return;
    case RunState::kStopping:
      // An alert's stop is under way: its end (kStopped) ends the loop, once
      // the finds of the checks it waits for have been handed over.
      return;
    case RunState::kStarting:
    case RunState::kRunning:
      break;
  }
  // A start under way (this call came while it waited): the stop is asked
  // again once the start has had its turn.
  window.PostToWindowThread([&session, &window, &end] { StopAndQuit(session, window, end); });
}

}  // namespace

int RunHeadlessFrontEnd(const HeadlessRun& run) {
  WindowModel model;
  HeadlessWindowSystem window(model);
  const SessionSetup& setup = run.setup;
  ApplyControlValues(model, setup.presets);
  RunEndWatcher watcher(window);
  // Start is pressed as soon as the window exists.
  std::optional<MonitorSession> session;
  std::optional<RunEnd> end;
  session.emplace(window, setup.settings, setup.probes,
                  SessionHooks{.onCreated =
                                   [&] {
                                     ApplyRegionValue(model, setup.presets);
                                     if (setup.onCreated) setup.onCreated(*session);
                                     session->run.Click();
                                   },
                               .listener = nullptr,
                               .onRunStart = nullptr,
                               .onLogEntry =
                                   [&run](const LogEntry& entry) {
                                     Print(run.out, FormatLogEntry(entry, run.logFormat));
                                   }});
  end.emplace(*session, window);
  watcher.SetEnd(&*end);
  session->run.SetStateObserver([&watcher](RunState state) {
    // A service manager waits for this before it counts the service as
    // started; a run that has begun checking is.
    static std::once_flag ready;
    if (state == RunState::kRunning) std::call_once(ready, [] { ServiceStatus::Ready(); });
    watcher.StateChanged(state);
  });

  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  auto stopAndQuit = [&] {
    window.PostToWindowThread([&] { StopAndQuit(*session, window, *end); });
  };

  // A stop signal is only noted by its handler; the stop it asks for runs on
  // the window's thread, posted from here.
  int quitPipe[2] = {-1, -1};
  if (pipe2(quitPipe, O_CLOEXEC) != 0) quitPipe[0] = quitPipe[1] = -1;
  // SIGUSR1 prints the board, on the window's thread as log lines are, so
  // that the two never interleave.
  auto printBoard = [&] {
    window.PostToWindowThread([&] {
      Print(run.out,
            FormatBoardTable(BoardTableLines(session->board.Rows()), Now(), run.logFormat));
    });
  };
  std::thread signalWatcher([&] {
    pollfd watched[3] = {
        {StopSignalFd(), POLLIN, 0}, {quitPipe[0], POLLIN, 0}, {BoardSignalFd(), POLLIN, 0}};
    for (;;) {
      if (poll(watched, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[1].revents != 0) return;
      if (watched[0].revents != 0) {
        stopAndQuit();
        return;
      }
      if (watched[2].revents != 0) {
        char drained[64];
        while (read(watched[2].fd, drained, sizeof drained) > 0) {
        }
        printBoard();
      }
    }
  });
  StopSignalsReady();
  std::thread timer([&] {
    if (!run.runForSeconds) return;
    std::unique_lock lock(doneMutex);
    auto limit = std::chrono::duration<double>(*run.runForSeconds);
    if (!doneChanged.wait_for(lock, limit, [&] { return done; })) stopAndQuit();
  });
  // Only under a service manager: a run without one wakes for nothing.
  std::thread status([&] {
    if (!ServiceStatus::Wanted()) return;
    // The first one after an interval: by then the run has its items.
    std::unique_lock lock(doneMutex);
    while (!doneChanged.wait_for(lock, kStatusEvery, [&] { return done; }))
      ServiceStatus::Status(Utf8FromGbk(BoardSummary(session->board.Count())));
  });

  int code = window.RunWindow();

  {
    std::lock_guard lock(doneMutex);
    done = true;
  }
  doneChanged.notify_all();
  if (quitPipe[1] >= 0) (void)!write(quitPipe[1], "q", 1);
  timer.join();
  status.join();
  signalWatcher.join();
  for (int end : quitPipe)
    if (end >= 0) close(end);
  session.reset();
  return code;
}

}  // namespace veltrane
