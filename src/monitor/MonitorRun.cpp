#include "monitor/MonitorRun.h"

#include <chrono>

#include "monitor/EventLog.h"
#include "monitor/MonitorSession.h"
#include "settings/ItemIds.h"
#include "text/Encoding.h"
#include "text/NumberText.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

constexpr std::int64_t kWorkerStackBytes = 0x20000;
constexpr int kHandOutSpacingMs = 10;
// Between two looks at a pool or a flag that another thread is changing.
constexpr int kRetrySpacingMs = 5;

const std::string& CaptionStart() {
  static const std::string caption = SysText("开始");
  return caption;
}
const std::string& CaptionStop() {
  static const std::string caption = SysText("停止");
  return caption;
}
const std::string& CaptionStopping() {
  static const std::string caption = SysText("正在停止");
  return caption;
}

void StopRun(MonitorSession& g) {
  g.window.SetButtonCaption(Control::按钮1, CaptionStopping());
  g.isRunning = 0;
  g.runStopped.Set();
  // Stop refuses while the pool is still starting (its monitor thread then
  // stops it itself, having seen the run is over) or while another stop is
  // under way. Both end soon; the caption must not stay at "正在停止" after
  // they have.
  while (!g.taskPool.Stop(TaskPool::StopMode::kDropQueued, 0, true))
    (void)Delay(kRetrySpacingMs, 0, &g.window);
  g.window.SetButtonCaption(Control::按钮1, CaptionStart());
}

// Holds the run's transition flag for one start or one stop.
class RunTransition {
 public:
  // Takes the flag if it is free; `wait`: until it is.
  RunTransition(MonitorSession& g, bool wait) : flag_(g.runTransition) {
    while (!(owned_ = !flag_.exchange(true)) && wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(kRetrySpacingMs));
  }
  ~RunTransition() {
    if (owned_) flag_ = false;
  }
  RunTransition(const RunTransition&) = delete;
  RunTransition& operator=(const RunTransition&) = delete;
  [[nodiscard]] bool Owned() const { return owned_; }

 private:
  std::atomic<bool>& flag_;
  bool owned_ = false;
};

// A new run may only begin once the previous run's monitor thread is gone:
// otherwise it would see the new run's flag and go on handing out tasks
// beside the new monitor. A run stopped before its monitor started the pool
// leaves the pool running, so that is stopped here too.
void EndPreviousRun(MonitorSession& g) {
  std::thread previous;
  {
    std::lock_guard lock(g.threadsMutex);
    previous = std::move(g.monitorThread);
  }
  while (previous.joinable() && !g.monitorThreadDone) {
    if (g.taskPool.GetState() == TaskPool::kRunning)
      g.taskPool.Stop(TaskPool::StopMode::kDropQueued, 0, true);
    (void)Delay(kRetrySpacingMs, 0, &g.window);
  }
  if (previous.joinable()) previous.join();
  while (g.taskPool.GetState() != TaskPool::kStopped) {
    if (!g.taskPool.Stop(TaskPool::StopMode::kDropQueued, 0, true))
      (void)Delay(kRetrySpacingMs, 0, &g.window);
  }
}

void StartRun(MonitorSession& g) {
  EndPreviousRun(g);
  g.saleNotices.Clear();
  g.itemFailures.Clear();
  g.alertGate.StartRun();
  g.shopHealth.Reset();
  // Set before the thread exists: a first pass that ends quickly must not
  // find the run already over.
  g.isRunning = 1;
  g.userStopped = false;
  g.browserOpened = false;
  g.runCancel.Reset();
  g.runStopped.Reset();
  g.monitorThreadDone = false;
  {
    std::lock_guard lock(g.threadsMutex);
    // EndPreviousRun took the previous thread out, and no other start can
    // run meanwhile, so this never replaces a thread that is still joinable.
    g.monitorThread = std::thread([&g] {
      MonitorThread(g);
      g.monitorThreadDone = true;
    });
  }
  g.window.SetButtonCaption(Control::按钮1, CaptionStop());
}

}  // namespace

void OnStartStopClicked(MonitorSession& g) {
  // A click that comes while a start or a stop is under way (both pump the
  // window's events while they wait) is ignored: acting on it would begin
  // a run inside another one.
  RunTransition transition(g, false);
  if (!transition.Owned()) return;
  if (g.window.ButtonCaption(Control::按钮1) == CaptionStart()) {
    StartRun(g);
    if (g.onRunStart) g.onRunStart();
  } else {
    g.userStopped = true;
    g.runCancel.Cancel();
    StopRun(g);
  }
}

void RequestRunStop(MonitorSession& g) {
  std::lock_guard lock(g.threadsMutex);
  // Threads of earlier alerts that have ended are joined here, so a program
  // that alerts for days keeps no dead threads around.
  std::erase_if(g.stopThreads, [](MonitorSession::StopThread& stop) {
    if (!*stop.done) return false;
    stop.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  g.stopThreads.push_back({std::thread([&g, done] {
                             {
                               // Waits out a start or stop under way, so that
                               // an alert of a run that has just started still
                               // ends it.
                               RunTransition transition(g, true);
                               if (g.window.ButtonCaption(Control::按钮1) == CaptionStop())
                                 StopRun(g);
                             }
                             *done = true;
                           }),
                           done});
}

void PauseAfterCheck(MonitorSession& g) {
  const std::int64_t ms = DelayMilliseconds(TextToInt(g.window.EditText(Control::编辑框3)));
  if (ms > 0) (void)g.runStopped.Wait(Deadline::AfterMs(ms));
}

bool AlertsAllowed(const MonitorSession& g) { return !g.userStopped; }

void MonitorThread(MonitorSession& g) {
  WindowSystem& window = g.window;
  // Read twice, as the two counts of the pool are two reads of the box.
  const int minThreads = TextToInt(window.EditText(Control::编辑框4));
  const int maxThreads = TextToInt(window.EditText(Control::编辑框4));
  (void)g.taskPool.Start(minThreads, maxThreads, std::nullopt, true, kWorkerStackBytes);
  g.jdItems = SplitItemIds(window.EditText(Control::编辑框1));
  g.tmallItems = SplitItemIds(window.EditText(Control::编辑框2));
  const auto jdCount = static_cast<std::int32_t>(g.jdItems.size());
  const auto tmallCount = static_cast<std::int32_t>(g.tmallItems.size());
  const std::int32_t total = jdCount + tmallCount;
  g.regionIndex = window.SelectedItem(Control::组合框1) + 1;
  std::atomic<std::int32_t> nextItem{1};
  // A stop that came before the pool was started above found nothing to
  // stop and has shown "开始" already: nothing may be handed out after it,
  // and the pool this thread started comes down again. (Read after Start:
  // a stop that reads the pool's state after this thread set it waits for
  // the pool itself.)
  if (g.isRunning != 1) {
    (void)g.taskPool.Stop(TaskPool::StopMode::kDropQueued, 0, true);
    return;
  }

  static const std::string kNothingInStock = SysText("无货");
  // The probes find their session through the task's key.
  const auto session = reinterpret_cast<std::intptr_t>(&g);
  if (total == 0) {
    // Nothing to hand out: the run idles in the wait below until stopped.
    WriteLog(g, SysText("京东和天猫的商品列表都是空的，没有要监控的商品"));
  }
  do {
    const int free = g.taskPool.MaxThreads() - (g.taskPool.BusyCount() + g.taskPool.QueuedCount());
    // The run is checked before every hand-out, not only at the end of a
    // pass: after a stop, nothing more is handed out.
    for (int i = 0; i < free && total > 0 && g.isRunning == 1; ++i) {
      const std::int32_t item = nextItem.load();
      if (item <= jdCount) {
        (void)g.taskPool.Submit(g.probes.jd, item, session);
      } else {
        (void)g.taskPool.Submit(g.probes.tmall, item - jdCount, session);
      }
      if (nextItem.fetch_add(1) + 1 > total) {
        WriteLog(g, kNothingInStock);
        nextItem.exchange(1);
      }
      (void)g.runStopped.Wait(Deadline::AfterMs(kHandOutSpacingMs));
    }
    // A pool that is not running answers at once; the pause keeps such a
    // run from spinning until it is stopped.
    if (!g.taskPool.WaitTaskDone(std::nullopt, true))
      (void)g.runStopped.Wait(Deadline::AfterMs(kHandOutSpacingMs));
  } while (g.isRunning == 1);
}

}  // namespace veltrane
