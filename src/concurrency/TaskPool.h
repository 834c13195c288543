#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "concurrency/MessagePump.h"
#include "concurrency/PacketQueue.h"
#include "concurrency/PoolThread.h"
#include "concurrency/WaitableEvent.h"

namespace veltrane {

// A small task that can travel inside a packet by value: trivially copyable,
// callable with no arguments, and no bigger than the packet's two words.
template <typename F, typename Routine>
concept SmallTask = std::is_trivially_copyable_v<F> && std::is_invocable_v<F&> &&
                        sizeof(F) <= 2 * sizeof(std::intptr_t) &&
                    alignof(F) <= alignof(std::intptr_t) && !std::is_convertible_v<F, Routine>;

// TaskPool runs short tasks on worker threads fed by one first-in, first-out
// queue of task packets. A packet carries everything a task needs (a routine
// and two pointer-sized words), so posting one allocates nothing and takes no
// lock: one atomic increment and one lock-free post.
//
// States: kStopped -> Start -> kStarting -> kRunning (or back to kStopped when
// nothing could be made); kRunning -> Stop -> kStopping -> kStopped when the
// last worker has left. The last worker out tears the run down; the pool can
// then be started again. Initial workers (made by Start) wait for packets
// without limit; extra workers, added by a manager thread when work piles up
// and the maximum allows, end after idleTimeoutMs without a packet.
//
// Ownership: the pool owns its queue, events and threads. Destroying it stops
// it as Stop(kStopNoWait) does, so the packets still queued run (unless a
// kStopDropQueued stop was already under way), and then waits until every
// worker has run them and left, so no thread of the pool outlives it. A
// queued task that never ends therefore keeps the destructor waiting. It
// must not be destroyed, nor stopped with a waiting mode, from one of its own
// tasks.
//
// Threads: every operation may be called from any thread. The counters are
// plain atomic reads: a caller gets a snapshot. Waits with pump = true on the
// window's thread keep dispatching its messages (see MessagePump.h); on any
// other thread pump changes nothing but the slicing of the wait.
//
// Failures are return values: false (0) from an operation in a state where it
// does not apply, or when a resource could not be made. Nothing throws.
// Routines, hooks and the dispatcher are the caller's code and must not throw;
// an exception leaving one ends the process as any uncaught exception does.
class TaskPool {
 public:
  using Routine = void (*)(std::intptr_t param, std::intptr_t key);
  using Dispatcher = void (*)(std::uintptr_t value, std::intptr_t param, std::intptr_t key);
  using Hook = void (*)();

  enum State : int { kStopped = 0, kRunning = 1, kStarting = 2, kStopping = 3 };

  // How Stop treats the tasks still queued. A value cast from another
  // number counts as kDropQueued; 3 acts as kNoWait.
  enum class StopMode : int {
    kDropQueued = 0,  // running tasks finish, queued ones are dropped
    kRunQueued = 1,   // queued tasks run first
    kNoWait = 2,      // as kRunQueued, but Stop returns without waiting
  };

  static constexpr int kDefaultMinThreads = 5;
  static constexpr int kDefaultIdleTimeoutMs = 10000;
  static constexpr int kMinIdleTimeoutMs = 100;
  static constexpr std::int64_t kMinStackSize = 8192;

  TaskPool() = default;
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  TaskPool(TaskPool&&) = delete;
  TaskPool& operator=(TaskPool&&) = delete;

  // Starts minThreads initial workers (absent: 5; below 1: 1) and the manager.
  // maxThreads below min (or absent) becomes min; idleTimeoutMs absent is
  // 10000, below 100 is 100. stackSize absent or 0 keeps the system default;
  // otherwise below 8192 is 8192, else it is rounded down to a multiple of
  // 4096. True when running; false, changing nothing, when the pool was not
  // stopped, or with everything undone when no worker could be started.
  [[nodiscard]] bool Start(std::optional<int> minThreads = std::nullopt,
                           std::optional<int> maxThreads = std::nullopt,
                           std::optional<int> idleTimeoutMs = std::nullopt, bool pump = false,
                           std::optional<std::int64_t> stackSize = std::nullopt);

  // Stops a running pool (mode: see the kStop constants). True when stopped or
  // there was nothing to stop, or at once for the no-wait modes; false while
  // starting or stopping, or when timeoutMs (0 or less: no limit) passed first,
  // in which case the pool goes on stopping by itself.
  bool Stop(StopMode mode = StopMode::kDropQueued, int timeoutMs = 0, bool pump = false);

  // The window system whose messages the pumping waits dispatch (see
  // MessagePump.h); null, the default: they dispatch nothing. Set it before
  // the pool is used from the window's thread.
  void SetMessagePump(MessagePump* pump) { pump_.store(pump, std::memory_order_release); }

  // Pause holds every worker before its next task (each idle worker may hold
  // one taken packet, still counted as queued) until Resume. False unless
  // running. WaitResumed: true when not paused within timeoutMs (absent: no
  // limit).
  bool Pause();
  bool Resume();
  [[nodiscard]] bool WaitResumed(std::optional<int> timeoutMs = std::nullopt);

  // Queues routine(param, key). False when not running, routine is null or
  // the queue could not grow; the task then does not run.
  [[nodiscard]] bool Submit(Routine routine, std::intptr_t param = 0, std::intptr_t key = 0);

  // Queues a small callable by value (see SmallTask); it runs as task().
  template <SmallTask<Routine> F>
  [[nodiscard]] bool Submit(F task) {
    std::intptr_t words[2] = {0, 0};
    std::memcpy(words, &task, sizeof(F));
    return Submit(&RunSmallTask<F>, words[0], words[1]);
  }

  // Queues a caller-defined nonzero value for the dispatcher, which gets
  // dispatcher(value, param, key). Without a dispatcher at run time the packet
  // is taken and counted as done but nothing is called. False as for Submit,
  // and for value 0.
  [[nodiscard]] bool SubmitPacket(std::uintptr_t value, std::intptr_t param = 0,
                                  std::intptr_t key = 0);

  // True when a task finished (or SignalTaskDone was called) since the signal
  // was last taken, within timeoutMs (absent or negative: no limit). The
  // signal stays set until one waiter takes it, so several finished tasks
  // satisfy one wait. False at once when not running.
  bool WaitTaskDone(std::optional<int> timeoutMs = std::nullopt, bool pump = false);
  bool SignalTaskDone();

  [[nodiscard]] int IdleThreadCount() const;
  [[nodiscard]] int BusyCount() const;
  [[nodiscard]] int QueuedCount() const;
  [[nodiscard]] int ThreadCount() const;
  [[nodiscard]] int MaxThreads() const;
  [[nodiscard]] bool IsIdle() const;
  [[nodiscard]] State GetState() const;
  [[nodiscard]] int IdleTimeoutMs() const;
  [[nodiscard]] std::int64_t StackSize() const;

  // Only while running. SetMaxThreads: at least 1, waking the manager when
  // more workers are now wanted. SetIdleTimeout: at least 100. SetStackSize
  // (for workers made from now on): 0 keeps the system default, 1 to 8191
  // become 8192, larger values round down to a multiple of 8192; negative
  // values are ignored.
  void SetMaxThreads(int n);
  void SetIdleTimeout(int ms);
  void SetStackSize(std::int64_t bytes);

  // Only the given hooks are stored (a given null clears one). Thread hooks
  // run first and last on every worker; the dispatcher, when set, runs every
  // packet instead of the default call, getting a routine's address as value.
  // Pool hooks: started runs when Start succeeds, stopped after the last
  // worker has left.
  void SetThreadHooks(std::optional<Hook> threadStart = std::nullopt,
                      std::optional<Hook> threadEnd = std::nullopt,
                      std::optional<Dispatcher> dispatcher = std::nullopt);
  void SetPoolHooks(std::optional<Hook> started = std::nullopt,
                    std::optional<Hook> stopped = std::nullopt);

 private:
  template <typename F>
  static void RunSmallTask(std::intptr_t first, std::intptr_t second) {
    const std::intptr_t words[2] = {first, second};
    alignas(F) unsigned char bytes[sizeof(F)];
    std::memcpy(bytes, words, sizeof(F));
    (*std::launder(reinterpret_cast<F*>(bytes)))();
  }

  // busyCount and queuedCount, read as one snapshot.
  struct WorkCounts {
    int busy;
    int queued;
  };
  [[nodiscard]] WorkCounts ReadWorkCounts() const;

  static void WorkerEntry(void* pool, int parameter);
  static void ManagerEntry(void* pool, int parameter);
  void WorkerLoop(int parameter);
  void ManagerLoop();

  [[nodiscard]] bool Post(const TaskPacket& packet);
  void RunPacket(const TaskPacket& packet);
  [[nodiscard]] bool GrowthWanted() const;
  [[nodiscard]] bool StartWorker(bool extra);
  void LeaveAsWorker();
  void TearDown();
  void OpenEvents();
  void CloseEvents();
  void JoinManager(bool pump);
  void JoinAllThreads();

  // Read on every post and every task but rarely written, so kept apart from
  // the two counters that change per task: sharing a cache line with them
  // would make every read a transfer between processors.
  alignas(64) std::atomic<int> state_{kStopped};
  std::atomic<int> running_{0};
  std::atomic<int> threadCount_{0};
  std::atomic<int> maxThreads_{0};
  // queuedCount is kept as packets posted minus packets taken, so that the
  // poster and the workers never write the same cache line. The workers' word
  // holds the packets taken (upper half, counting modulo 2^32) and busyCount
  // (lower half): taking a packet moves it from queued to busy in one add.
  static constexpr std::uint64_t kTakenUnit = std::uint64_t{1} << 32;
  alignas(64) std::atomic<std::uint32_t> posted_{0};
  alignas(64) std::atomic<std::uint64_t> takenAndBusy_{0};
  alignas(64) std::atomic<int> idleTimeoutMs_{0};
  std::atomic<std::int64_t> stackSize_{0};

  std::atomic<Hook> onPoolStarted_{nullptr};
  std::atomic<Hook> onPoolStopped_{nullptr};
  std::atomic<Hook> onThreadStart_{nullptr};
  std::atomic<Hook> onThreadEnd_{nullptr};
  std::atomic<Dispatcher> dispatcher_{nullptr};
  std::atomic<MessagePump*> pump_{nullptr};

  PacketQueue queue_;
  WaitableEvent wakeManager_{WaitableEvent::Mode::kAutoReset};
  WaitableEvent threadStarted_{WaitableEvent::Mode::kAutoReset};
  WaitableEvent taskDone_{WaitableEvent::Mode::kAutoReset};
  WaitableEvent resumeGate_{WaitableEvent::Mode::kManualReset};

  // The manager is started by Start and joined by Stop (or the destructor);
  // both run alone thanks to the state's compare-and-swap.
  PoolThread manager_;
  // Workers, joined once ended; also a manager that did not end in time.
  std::mutex threadsMutex_;
  std::vector<PoolThread> threads_;  // guarded by threadsMutex_
};

}  // namespace veltrane
