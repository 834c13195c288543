#include "monitor/RunControl.h"

#include <chrono>

#include "monitor/Control.h"
#include "monitor/EventLog.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorSession.h"
#include "settings/ItemIds.h"
#include "text/Encoding.h"
#include "text/LogField.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

// Between two looks at a pool or a state that another thread is changing.
constexpr int kRetrySpacingMs = 5;

}  // namespace

const std::string& CaptionOf(RunState state) {
  static const std::string start = SysText("开始");
  static const std::string stop = SysText("停止");
  static const std::string stopping = SysText("正在停止");
  switch (state) {
    case RunState::kRunning:
      return stop;
    case RunState::kStopping:
      return stopping;
    case RunState::kStopped:
    case RunState::kStarting:
      break;
  }
  return start;
}

RunControl::RunControl(MonitorSession& session) : session_(session) { stopped_.Open(true); }

RunControl::~RunControl() { JoinThreads(); }

void RunControl::SetStateObserver(std::function<void(RunState)> observer) {
  observer_ = std::move(observer);
}

bool RunControl::Enter(RunState to, std::optional<RunState> from) {
  RunState before = from.value_or(state_.load());
  if (from) {
    if (!state_.compare_exchange_strong(before, to)) return false;
  } else {
    before = state_.exchange(to);
  }
  if (CaptionOf(before) != CaptionOf(to))
    session_.window.SetButtonCaption(kStartStopButton, CaptionOf(to));
  if (observer_) observer_(to);
  return true;
}

void RunControl::Click() {
  if (Enter(RunState::kStarting, RunState::kStopped)) {
    if (!ListsAreItems()) {
      Enter(RunState::kStopped);
      return;
    }
    Start();
  } else if (Enter(RunState::kStopping, RunState::kRunning)) {
    Halt(true);
    FinishStop();
  }
}

void RunControl::StopByUser() {
  if (!Enter(RunState::kStopping, RunState::kRunning)) return;
  Halt(true);
  FinishStop();
}

void RunControl::StopForAlert() {
  Halt(false);
  std::lock_guard lock(threadsMutex_);
  ReapStopThreads();
  auto done = std::make_shared<std::atomic<bool>>(false);
  stopThreads_.push_back(
      {std::thread([this, done] {
         // Waits out a start or a stop under way, so that an
         // alert of a run that has just started still ends it.
         for (;;) {
           const RunState now = state_.load();
           if (now == RunState::kStopped) break;
           if (now == RunState::kRunning && Enter(RunState::kStopping, RunState::kRunning)) {
             FinishStop();
             break;
           }
           std::this_thread::sleep_for(std::chrono::milliseconds(kRetrySpacingMs));
         }
         *done = true;
       }),
       done});
}

namespace {

// Why an entry of a list box is refused, in the log's words.
std::string ProblemInWords(EntryProblem problem, Shop shop) {
  switch (problem) {
    case EntryProblem::kNotAnItem:
      return SysText(shop == Shop::kJd ? "”既不是商品编号（只能是数字）也不是京东商品链接"
                                       : "”既不是商品编号（只能是数字）也不是天猫商品链接");
    case EntryProblem::kBadPrice:
      return SysText("”的价格上限不对（<= 后面是元，最多两位小数）");
    case EntryProblem::kBadRegion:
      return SysText("”的地区不对（@ 后面是省份或 1-31 的行号）");
    case EntryProblem::kTwice:
      return SysText("”有重复的选项");
    case EntryProblem::kNone:
    case EntryProblem::kUnknownOption:
      break;
  }
  return SysText("”里编号后面只能跟 <=价格 和 @地区");
}

}  // namespace

bool RunControl::ListsAreItems() {
  for (const Shop shop : {Shop::kJd, Shop::kTmall}) {
    const bool jd = shop == Shop::kJd;
    const ItemList list =
        ReadItemList(Utf8FromGbk(session_.window.EditText(jd ? kJdListBox : kTmallListBox)), shop);
    if (list.bad.empty()) continue;
    static const std::string kJdList = SysText("京东列表里的“");
    static const std::string kTmallList = SysText("天猫列表里的“");
    static const std::string kNotStarted = SysText("，没有开始");
    WriteLog(session_,
             (jd ? kJdList : kTmallList) + LogField(GbkFromUtf8(list.bad), 40) +
                 ProblemInWords(list.problem, shop) + kNotStarted,
             LogKind::kRefused, shop);
    return false;
  }
  return true;
}

void RunControl::Halt(bool byUser) {
  handingOut_ = false;
  if (byUser) userStopped_ = true;
  stopped_.Set();
  if (byUser) cancel_.Cancel();
}

void RunControl::Start() {
  EndPreviousRun();
  session_.saleNotices.Clear();
  session_.itemFailures.Clear();
  session_.alertGate.StartRun();
  session_.shopHealth.Reset();
  // Set before the thread exists: a first pass that ends quickly must not
  // find the run already over.
  handingOut_ = true;
  userStopped_ = false;
  browserOpened_ = false;
  cancel_.Reset();
  stopped_.Reset();
  monitorThreadDone_ = false;
  {
    std::lock_guard lock(threadsMutex_);
    // EndPreviousRun took the previous thread out, and no other start can
    // run meanwhile, so this never replaces a thread that is still joinable.
    monitorThread_ = std::thread([this] {
      MonitorThread(session_);
      monitorThreadDone_ = true;
    });
  }
  Enter(RunState::kRunning);
  if (session_.onRunStart) session_.onRunStart();
}

void RunControl::FinishStop() {
  // Stop refuses while the pool is still starting (its monitor thread then
  // stops it itself, having seen the run is over) or while another stop is
  // under way. Both end soon; the button must not stay at "正在停止" after
  // they have.
  while (!session_.taskPool.Stop(TaskPool::StopMode::kDropQueued, 0, true))
    (void)Delay(kRetrySpacingMs, 0, &session_.window);
  // "开始" means the run is over: its monitor thread, which may be between
  // a hand-out and the pass's closing line, must have ended, or that line
  // would reach the log after the button says the run has stopped. The
  // monitor never waits on the window's thread, so this ends within a
  // hand-out; a monitor still starting the pool brings it down itself.
  while (!monitorThreadDone_) {
    if (session_.taskPool.GetState() == TaskPool::kRunning)
      (void)session_.taskPool.Stop(TaskPool::StopMode::kDropQueued, 0, true);
    (void)Delay(kRetrySpacingMs, 0, &session_.window);
  }
  Enter(RunState::kStopped);
}

// A new run may only begin once the previous run's monitor thread is gone:
// otherwise it would see the new run's flag and go on handing out tasks
// beside the new monitor. A run stopped before its monitor started the pool
// leaves the pool running, so that is stopped here too.
void RunControl::EndPreviousRun() {
  TaskPool& pool = session_.taskPool;
  std::thread previous;
  {
    std::lock_guard lock(threadsMutex_);
    previous = std::move(monitorThread_);
  }
  while (previous.joinable() && !monitorThreadDone_) {
    if (pool.GetState() == TaskPool::kRunning) pool.Stop(TaskPool::StopMode::kDropQueued, 0, true);
    (void)Delay(kRetrySpacingMs, 0, &session_.window);
  }
  if (previous.joinable()) previous.join();
  while (pool.GetState() != TaskPool::kStopped) {
    if (!pool.Stop(TaskPool::StopMode::kDropQueued, 0, true))
      (void)Delay(kRetrySpacingMs, 0, &session_.window);
  }
}

void RunControl::ReapStopThreads() {
  std::erase_if(stopThreads_, [](StopThread& stop) {
    if (!*stop.done) return false;
    stop.thread.join();
    return true;
  });
}

void RunControl::FinishPushes() { FinishPushes(&session_.window); }

void RunControl::FinishPushes(MessagePump* pump) {
  session_.outbox.Finish(Deadline::AfterMs(session_.settings.pushGraceSeconds * 1000), pump);
}

void RunControl::Shutdown() {
  Halt(true);
  const bool pump = session_.window.IsWindowThread();
  session_.taskPool.Stop(TaskPool::StopMode::kDropQueued, 0, pump);
  // A monitor thread still in its set-up may start the pool after the stop
  // above; once it has been joined, nothing can start it again.
  JoinThreads();
  session_.taskPool.Stop(TaskPool::StopMode::kDropQueued, 0, pump);
  // After the pool: a find of a task that was still running is pushed too.
  FinishPushes(&session_.window);
}

void RunControl::ShutdownNow() {
  Halt(true);
  session_.taskPool.Stop(TaskPool::StopMode::kNoWait, 0, false);
  FinishPushes(nullptr);
}

void RunControl::JoinThreads() {
  std::thread monitor;
  std::vector<StopThread> stops;
  {
    std::lock_guard lock(threadsMutex_);
    monitor = std::move(monitorThread_);
    stops = std::move(stopThreads_);
  }
  if (monitor.joinable()) monitor.join();
  for (StopThread& stop : stops)
    if (stop.thread.joinable()) stop.thread.join();
}

}  // namespace veltrane
