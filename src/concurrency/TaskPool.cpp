#include "concurrency/TaskPool.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "concurrency/MessagePump.h"

namespace veltrane {
namespace {

using WaitResult = WaitableEvent::WaitResult;
using std::chrono::milliseconds;

constexpr int kMaxFailuresInRow = 5;
constexpr std::size_t kManagerStackSize = 8192;
constexpr int kPumpSliceMs = 20;
constexpr int kManagerJoinSlices = 100;
constexpr int kManagerJoinMs = 2000;
constexpr int kSentinelsPerPump = 100;
constexpr std::int64_t kStartStackGranule = 4096;
constexpr std::int64_t kSetStackGranule = 8192;

void CallHook(const std::atomic<TaskPool::Hook>& hook) {
  if (TaskPool::Hook h = hook.load(std::memory_order_acquire)) h();
}

// One slice of a pumping wait: at most 20 ms, never past the caller's deadline.
Deadline Slice(const Deadline& deadline) {
  if (!deadline.IsNever() && deadline.Remaining() < milliseconds(kPumpSliceMs)) return deadline;
  return Deadline::AfterMs(kPumpSliceMs);
}

}  // namespace

TaskPool::~TaskPool() {
  // The no-wait stop leaves the queued packets ahead of the sentinels, so the
  // workers run them before they leave; a stop already under way keeps the
  // mode it was given. Joining every worker here is what keeps the threads
  // from touching the pool after its memory is gone.
  Stop(StopMode::kNoWait);
  JoinAllThreads();
}

bool TaskPool::Start(std::optional<int> minThreads, std::optional<int> maxThreads,
                     std::optional<int> idleTimeoutMs, bool pump,
                     std::optional<std::int64_t> stackSize) {
  int expected = kStopped;
  if (!state_.compare_exchange_strong(expected, kStarting)) return false;

  const int min = minThreads ? std::max(*minThreads, 1) : kDefaultMinThreads;
  maxThreads_.store(maxThreads && *maxThreads >= min ? *maxThreads : min);
  idleTimeoutMs_.store(idleTimeoutMs ? std::max(*idleTimeoutMs, kMinIdleTimeoutMs)
                                     : kDefaultIdleTimeoutMs);
  std::int64_t stack = 0;
  if (stackSize && *stackSize != 0) {
    stack = *stackSize < kMinStackSize ? kMinStackSize
                                       : *stackSize / kStartStackGranule * kStartStackGranule;
  }
  stackSize_.store(stack);

  // Threads of the last run have left their loops; waiting for them to end
  // here, while its events are still closed, means none of them can mistake
  // the new run for its own.
  JoinAllThreads();

  if (!queue_.Prepare()) {
    state_.store(kStopped);
    return false;
  }
  // Packets the last run left behind (dropped tasks, spare sentinels) belong
  // to it, as its queue did.
  queue_.DiscardAll();
  OpenEvents();

  if (!manager_.Start(kManagerStackSize, &ManagerEntry, this, 0)) {
    CloseEvents();
    state_.store(kStopped);
    return false;
  }

  running_.store(1);
  threadCount_.store(0);
  posted_.store(0);
  takenAndBusy_.store(0);

  // A worker counts from its creation, so ThreadCount() is exact when Start
  // returns and the count cannot touch 0 while a new worker is on its way.
  int failuresInRow = 0;
  for (int attempt = 0; attempt < min && failuresInRow < kMaxFailuresInRow; ++attempt) {
    failuresInRow = StartWorker(false) ? 0 : failuresInRow + 1;
    if (pump) PumpMessages(pump_.load(std::memory_order_acquire));
  }

  if (threadCount_.load() == 0) {
    wakeManager_.Set();  // the manager sees a state other than running and ends
    JoinManager(pump);
    CloseEvents();
    running_.store(0);
    state_.store(kStopped);
    return false;
  }
  CallHook(onPoolStarted_);
  state_.store(kRunning);
  return true;
}

bool TaskPool::Stop(StopMode stopMode, int timeoutMs, bool pump) {
  int expected = kRunning;
  if (!state_.compare_exchange_strong(expected, kStopping)) return expected == kStopped;

  // A mode the enumeration does not name acts as the one that drops the
  // queued tasks; the fourth value acts as the no-wait one.
  auto mode = static_cast<int>(stopMode);
  if (mode < 0 || mode > 3) mode = static_cast<int>(StopMode::kDropQueued);
  if (mode == 3) mode = static_cast<int>(StopMode::kNoWait);
  const auto effective = static_cast<StopMode>(mode);
  if (effective == StopMode::kDropQueued) running_.store(0);

  // Releases every waiter and ends a pause.
  taskDone_.Set();
  threadStarted_.Set();
  wakeManager_.Set();
  resumeGate_.Set();

  JoinManager(pump);
  while (threadStarted_.Wait(Deadline::AfterMs(0)) == WaitResult::kSignaled) {
  }

  // One more than the workers: the spare covers a worker the manager was
  // starting just as it ended.
  const int sentinels = threadCount_.load() + 1;
  for (int i = 1; i <= sentinels; ++i) {
    (void)queue_.Post(TaskPacket{TaskPacket::Kind::kStopSentinel, 0, 0, 0});
    if (pump && i % kSentinelsPerPump == 0) PumpMessages(pump_.load(std::memory_order_acquire));
  }
  if (effective == StopMode::kNoWait) return true;

  const Deadline deadline = timeoutMs > 0 ? Deadline::AfterMs(timeoutMs) : Deadline::Never();
  while (state_.load() == kStopping) {
    if (deadline.Passed()) return false;
    // The last worker sets the event as it tears down; a closed event means
    // the teardown is under way and only the final state change is left.
    const WaitResult result = threadStarted_.Wait(pump ? Slice(deadline) : deadline);
    if (pump) PumpMessages(pump_.load(std::memory_order_acquire));
    if (result == WaitResult::kClosed) std::this_thread::yield();
  }
  return true;
}

bool TaskPool::Pause() {
  if (state_.load() != kRunning) return false;
  resumeGate_.Reset();
  return true;
}

bool TaskPool::Resume() {
  if (state_.load() != kRunning) return false;
  resumeGate_.Set();
  return true;
}

bool TaskPool::WaitResumed(std::optional<int> timeoutMs) {
  if (state_.load() != kRunning) return false;
  return resumeGate_.Wait(Deadline::FromOptionalMs(timeoutMs)) == WaitResult::kSignaled;
}

bool TaskPool::Submit(Routine routine, std::intptr_t param, std::intptr_t key) {
  if (routine == nullptr) return false;
  return Post(TaskPacket{TaskPacket::Kind::kRoutine, reinterpret_cast<std::uintptr_t>(routine),
                         param, key});
}

bool TaskPool::SubmitPacket(std::uintptr_t value, std::intptr_t param, std::intptr_t key) {
  if (value == 0) return false;
  return Post(TaskPacket{TaskPacket::Kind::kValue, value, param, key});
}

bool TaskPool::Post(const TaskPacket& packet) {
  if (state_.load() != kRunning) return false;
  posted_.fetch_add(1);
  if (!queue_.Post(packet)) {
    posted_.fetch_sub(1);
    return false;
  }
  if (GrowthWanted()) wakeManager_.Set();
  return true;
}

bool TaskPool::WaitTaskDone(std::optional<int> timeoutMs, bool pump) {
  if (state_.load() != kRunning) return false;
  const Deadline deadline = Deadline::FromOptionalMs(timeoutMs);
  // Only the window's thread has messages to pump; any other thread (the
  // monitor's, which asks for pumping all the same) waits in one piece
  // instead of waking every slice.
  if (!pump || !OnWindowThread(pump_.load(std::memory_order_acquire))) {
    return taskDone_.Wait(deadline) == WaitResult::kSignaled;
  }
  for (;;) {
    PumpMessages(pump_.load(std::memory_order_acquire));
    const WaitResult result = taskDone_.Wait(Slice(deadline));
    if (result == WaitResult::kSignaled) return true;
    if (result == WaitResult::kClosed || deadline.Passed()) return false;
  }
}

bool TaskPool::SignalTaskDone() {
  if (state_.load() != kRunning) return false;
  taskDone_.Set();
  return true;
}

int TaskPool::IdleThreadCount() const { return threadCount_.load() - BusyCount(); }
int TaskPool::BusyCount() const { return ReadWorkCounts().busy; }
int TaskPool::QueuedCount() const { return ReadWorkCounts().queued; }
int TaskPool::ThreadCount() const { return threadCount_.load(); }
int TaskPool::MaxThreads() const { return maxThreads_.load(); }
TaskPool::State TaskPool::GetState() const { return static_cast<State>(state_.load()); }
int TaskPool::IdleTimeoutMs() const { return idleTimeoutMs_.load(); }
std::int64_t TaskPool::StackSize() const { return stackSize_.load(); }

bool TaskPool::IsIdle() const {
  const WorkCounts counts = ReadWorkCounts();
  return counts.busy == 0 && counts.queued == 0;
}

TaskPool::WorkCounts TaskPool::ReadWorkCounts() const {
  // The workers' word first: a packet posted in between can only add to
  // queued, so the sum is never below what it was at the first read, and a
  // packet is never seen neither queued nor busy.
  const std::uint64_t takenAndBusy = takenAndBusy_.load();
  const std::uint32_t posted = posted_.load();
  const auto taken = static_cast<std::uint32_t>(takenAndBusy >> 32);
  return WorkCounts{static_cast<std::int32_t>(static_cast<std::uint32_t>(takenAndBusy)),
                    static_cast<std::int32_t>(posted - taken)};
}

void TaskPool::SetMaxThreads(int n) {
  if (state_.load() != kRunning) return;
  maxThreads_.store(std::max(n, 1));
  if (GrowthWanted()) wakeManager_.Set();
}

void TaskPool::SetIdleTimeout(int ms) {
  if (state_.load() != kRunning) return;
  idleTimeoutMs_.store(std::max(ms, kMinIdleTimeoutMs));
}

void TaskPool::SetStackSize(std::int64_t bytes) {
  if (state_.load() != kRunning || bytes < 0) return;
  if (bytes == 0) {
    stackSize_.store(0);
  } else if (bytes < kMinStackSize) {
    stackSize_.store(kMinStackSize);
  } else {
    stackSize_.store(bytes / kSetStackGranule * kSetStackGranule);
  }
}

void TaskPool::SetThreadHooks(std::optional<Hook> threadStart, std::optional<Hook> threadEnd,
                              std::optional<Dispatcher> dispatcher) {
  if (threadStart) onThreadStart_.store(*threadStart, std::memory_order_release);
  if (threadEnd) onThreadEnd_.store(*threadEnd, std::memory_order_release);
  if (dispatcher) dispatcher_.store(*dispatcher, std::memory_order_release);
}

void TaskPool::SetPoolHooks(std::optional<Hook> started, std::optional<Hook> stopped) {
  if (started) onPoolStarted_.store(*started, std::memory_order_release);
  if (stopped) onPoolStopped_.store(*stopped, std::memory_order_release);
}

void TaskPool::WorkerEntry(void* pool, int parameter) {
  static_cast<TaskPool*>(pool)->WorkerLoop(parameter);
}

void TaskPool::ManagerEntry(void* pool, int) { static_cast<TaskPool*>(pool)->ManagerLoop(); }

void TaskPool::WorkerLoop(int parameter) {
  const bool extra = parameter == 1;
  if (state_.load() != kStopping) threadStarted_.Set();
  CallHook(onThreadStart_);
  for (;;) {
    TaskPacket packet;
    const Deadline deadline =
        extra ? Deadline::AfterMs(idleTimeoutMs_.load(std::memory_order_relaxed))
              : Deadline::Never();
    const bool taken = queue_.Take(packet, deadline);
    (void)resumeGate_.Wait(Deadline::Never());
    // A packet taken here while the run is being dropped is not run.
    if (running_.load() != 1 || !taken || packet.kind == TaskPacket::Kind::kStopSentinel) break;

    takenAndBusy_.fetch_add(kTakenUnit + 1);  // queued -> busy
    RunPacket(packet);
    const int busyNow =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(takenAndBusy_.fetch_sub(1) - 1));
    taskDone_.Set();
    if (extra && busyNow >= maxThreads_.load()) break;
  }
  CallHook(onThreadEnd_);
  LeaveAsWorker();
}

void TaskPool::RunPacket(const TaskPacket& packet) {
  if (Dispatcher dispatcher = dispatcher_.load(std::memory_order_acquire)) {
    dispatcher(packet.value, packet.param, packet.key);
  } else if (packet.kind == TaskPacket::Kind::kRoutine) {
    reinterpret_cast<Routine>(packet.value)(packet.param, packet.key);
  }
  // A bare packet value is not code: without a dispatcher nothing runs it.
}

void TaskPool::ManagerLoop() {
  (void)wakeManager_.Wait(Deadline::Never());
  int failuresInRow = 0;
  while (state_.load() == kRunning) {
    if (GrowthWanted()) {
      if (StartWorker(true)) {
        failuresInRow = 0;
        (void)threadStarted_.Wait(Deadline::AfterMs(std::int64_t{threadCount_.load()} * 10 + 5000));
      } else if (++failuresInRow >= kMaxFailuresInRow) {
        maxThreads_.store(threadCount_.load());
        failuresInRow = 0;
      }
    } else {
      (void)wakeManager_.Wait(Deadline::Never());
    }
    (void)resumeGate_.Wait(Deadline::Never());
  }
}

bool TaskPool::GrowthWanted() const {
  // The cheap half first: a pool at its maximum never reads the busy counters.
  const int threads = threadCount_.load();
  if (threads >= maxThreads_.load()) return false;
  const WorkCounts counts = ReadWorkCounts();
  return counts.busy + counts.queued > threads;
}

bool TaskPool::StartWorker(bool extra) {
  std::lock_guard lock(threadsMutex_);
  std::erase_if(threads_, [](PoolThread& thread) { return thread.TryJoin(); });
  try {
    threads_.reserve(threads_.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (extra) {
    // No workers left means the run is being torn down: do not revive it.
    int threads = threadCount_.load();
    do {
      if (threads == 0) return false;
    } while (!threadCount_.compare_exchange_weak(threads, threads + 1));
  } else {
    threadCount_.fetch_add(1);
  }
  PoolThread thread;
  if (!thread.Start(static_cast<std::size_t>(stackSize_.load()), &WorkerEntry, this,
                    extra ? 1 : 0)) {
    LeaveAsWorker();
    return false;
  }
  threads_.push_back(std::move(thread));
  return true;
}

void TaskPool::LeaveAsWorker() {
  if (threadCount_.fetch_sub(1) == 1) TearDown();
}

void TaskPool::TearDown() {
  CloseEvents();
  running_.store(0);
  threadCount_.store(0);
  posted_.store(0);
  takenAndBusy_.store(0);
  CallHook(onPoolStopped_);
  state_.exchange(kStopped);
}

void TaskPool::OpenEvents() {
  wakeManager_.Open(false);
  threadStarted_.Open(false);
  taskDone_.Open(false);
  resumeGate_.Open(true);
}

void TaskPool::CloseEvents() {
  taskDone_.Close();
  resumeGate_.Close();
  wakeManager_.Close();
  // Set before closing: a Stop waiting on it wakes to see the teardown.
  threadStarted_.Set();
  threadStarted_.Close();
}

void TaskPool::JoinAllThreads() {
  manager_.Join();
  std::vector<PoolThread> ended;
  {
    std::lock_guard lock(threadsMutex_);
    ended.swap(threads_);
  }
  ended.clear();  // joins each, outside the lock a late manager may still want
}

void TaskPool::JoinManager(bool pump) {
  if (pump) {
    for (int i = 0; i < kManagerJoinSlices && !manager_.JoinFor(milliseconds(kPumpSliceMs)); ++i) {
      PumpMessages(pump_.load(std::memory_order_acquire));
    }
  } else {
    (void)manager_.JoinFor(milliseconds(kManagerJoinMs));
  }
  if (!manager_.Joinable()) return;
  // Still busy (it may be starting a worker): join it later with the workers.
  std::lock_guard lock(threadsMutex_);
  try {
    threads_.reserve(threads_.size() + 1);
  } catch (const std::bad_alloc&) {
    manager_.Join();
    return;
  }
  threads_.push_back(std::move(manager_));
}

}  // namespace veltrane
