#include "concurrency/TaskPool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/MessagePump.h"

namespace veltrane {
namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 5s;  // only reached when something is broken

// A one-way door that tasks wait on.
class Gate {
 public:
  // Notifies under the lock: a waiter may destroy the gate as soon as it wakes.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  bool Wait() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kLimit, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class Counter {
 public:
  void Add() {
    std::lock_guard lock(mutex_);
    ++value_;
    cv_.notify_all();
  }
  bool WaitFor(int n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, kLimit, [&] { return value_ >= n; });
  }
  int Value() {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int value_ = 0;
};

// For the pool's counters, which signal nothing when they change.
template <typename Pred>
bool WaitUntil(Pred pred) {
  const auto until = std::chrono::steady_clock::now() + kLimit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Whether thread `tid` of this process sleeps in the kernel: it waits for a
// lock, an event or another thread's end. Lets a task hold on until the
// thread that destroys its pool is waiting inside the destructor.
bool IsAsleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the thread's name, which is in parentheses and may
  // itself hold spaces and parentheses.
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S';
}

// Declares the thread that makes it to be the window's thread, and is the
// pool's pump until it goes; messages posted from any thread run when that
// thread pumps.
class TestPump : public MessagePump {
 public:
  explicit TestPump(TaskPool& pool) : pool_(pool), window_(std::this_thread::get_id()) {
    pool_.SetMessagePump(this);
  }
  ~TestPump() override { pool_.SetMessagePump(nullptr); }

  bool IsWindowThread() const override { return std::this_thread::get_id() == window_; }
  void DispatchPending() override {
    std::vector<std::function<void()>> pending;
    {
      std::lock_guard lock(mutex_);
      pending.swap(messages_);
    }
    for (auto& message : pending) message();
    if (onDispatch) onDispatch();
  }
  void Post(std::function<void()> message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }

  std::function<void()> onDispatch;  // window thread only

 private:
  TaskPool& pool_;
  const std::thread::id window_;
  std::mutex mutex_;
  std::vector<std::function<void()>> messages_;
};

int FreeWorkers(const TaskPool& pool) {
  const int queued = pool.QueuedCount();  // before busy: never undercounts
  const int busy = pool.BusyCount();
  return pool.MaxThreads() - (busy + queued);
}

TEST(TaskPoolTest, StartSettings) {
  struct Case {
    std::string name;
    std::optional<int> min, max, idle;
    int threads, maxThreads, idleMs;
  };
  const std::vector<Case> cases = {
      {"all absent", {}, {}, {}, 5, 5, 10000},
      {"min 0 runs one", 0, {}, {}, 1, 1, 10000},
      {"negative min runs one", -3, {}, {}, 1, 1, 10000},
      {"max below min becomes min", 2, 1, 250, 2, 2, 250},
      {"max above min kept", 2, 4, 50, 2, 4, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskPool pool;
    ASSERT_TRUE(pool.Start(c.min, c.max, c.idle));
    EXPECT_EQ(pool.GetState(), TaskPool::kRunning);
    EXPECT_EQ(pool.ThreadCount(), c.threads);
    EXPECT_EQ(pool.IdleThreadCount(), c.threads);
    EXPECT_EQ(pool.MaxThreads(), c.maxThreads);
    EXPECT_EQ(pool.IdleTimeoutMs(), c.idleMs);
    EXPECT_TRUE(pool.Stop());
    EXPECT_EQ(pool.GetState(), TaskPool::kStopped);
    EXPECT_EQ(pool.ThreadCount(), 0);
  }
}

TEST(TaskPoolTest, StackSizes) {
  struct Case {
    std::string name;
    std::optional<std::int64_t> atStart;
    std::int64_t stored;
    std::optional<std::int64_t> set;  // then SetStackSize while running
    std::int64_t storedAfterSet;
  };
  const std::vector<Case> cases = {
      {"absent", {}, 0, {}, 0},
      {"zero", 0, 0, {}, 0},
      {"5000 at start", 5000, 8192, {}, 8192},
      {"12288 at start is a multiple of 4096", 12288, 12288, 12288, 8192},
      {"12289 at start rounds down", 12289, 12288, 1, 8192},
      {"set 0 keeps the default", 0x20000, 0x20000, 0, 0},
      {"set below zero is ignored", 0x20000, 0x20000, -1, 0x20000},
      {"set 20000 rounds down to 8192s", {}, 0, 20000, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskPool pool;
    pool.SetStackSize(4096);  // not running: ignored
    ASSERT_TRUE(pool.Start(1, 1, {}, false, c.atStart));
    EXPECT_EQ(pool.StackSize(), c.stored);
    if (c.set) pool.SetStackSize(*c.set);
    EXPECT_EQ(pool.StackSize(), c.storedAfterSet);
  }
}

TEST(TaskPoolTest, WorkersGetTheStackReservationAskedFor) {
  TaskPool pool;
  ASSERT_TRUE(pool.Start(1, 1, {}, false, 0x20000));
  struct Probe {
    std::size_t size = 0;
    Counter done;
  } probe;
  ASSERT_TRUE(pool.Submit([p = &probe] {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &p->size);
      pthread_attr_destroy(&attributes);
    }
    p->done.Add();
  }));
  ASSERT_TRUE(probe.done.WaitFor(1));
  pthread_attr_t defaults;
  std::size_t defaultSize = 0;
  ASSERT_EQ(pthread_getattr_default_np(&defaults), 0);
  pthread_attr_getstacksize(&defaults, &defaultSize);
  pthread_attr_destroy(&defaults);
  // The size seen from inside includes the thread's static TLS, which is
  // large under a sanitizer.
  EXPECT_GE(probe.size, 0x20000u - 4096);
  EXPECT_LT(probe.size, defaultSize / 2) << "not the default reservation";
}

TEST(TaskPoolTest, StartAndStopAnswerByState) {
  TaskPool pool;
  EXPECT_TRUE(pool.Stop()) << "nothing to stop";

  // Starting: Start pumps after each worker it makes, which lets us look in.
  {
    TestPump pump(pool);
    std::optional<TaskPool::State> seen;
    bool startAgain = true, stop = true;
    pump.onDispatch = [&] {
      if (seen) return;
      seen = pool.GetState();
      startAgain = pool.Start();
      stop = pool.Stop();
    };
    ASSERT_TRUE(pool.Start(2, 2, {}, true));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, TaskPool::kStarting);
    EXPECT_FALSE(startAgain);
    EXPECT_FALSE(stop);
  }

  // Running.
  EXPECT_FALSE(pool.Start(4, 4));
  EXPECT_EQ(pool.ThreadCount(), 2);
  EXPECT_EQ(pool.MaxThreads(), 2);

  // Stopping: a running task looks in once the stop has released its wait.
  struct Seen {
    TaskPool* pool = nullptr;
    Counter started;
    TaskPool::State state = TaskPool::kRunning;
    bool start = true, stop = true;
  } seen;
  seen.pool = &pool;
  ASSERT_TRUE(pool.Submit([s = &seen] {
    s->started.Add();
    s->pool->WaitTaskDone();
    s->state = s->pool->GetState();
    s->start = s->pool->Start();
    s->stop = s->pool->Stop();
  }));
  ASSERT_TRUE(seen.started.WaitFor(1));
  EXPECT_TRUE(pool.Stop());
  EXPECT_EQ(seen.state, TaskPool::kStopping);
  EXPECT_FALSE(seen.start);
  EXPECT_FALSE(seen.stop);
  EXPECT_EQ(pool.GetState(), TaskPool::kStopped);
}

// The monitor's rule: free workers = MaxThreads - (BusyCount + QueuedCount).
TEST(TaskPoolTest, FreeWorkersFallPerSubmittedTask) {
  for (int n : {1, 3}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    TaskPool pool;
    ASSERT_TRUE(pool.Start(n, n));
    EXPECT_EQ(FreeWorkers(pool), n);
    struct Shared {
      Gate release;
      Counter started;
    } shared;
    for (int k = 1; k <= n; ++k) {
      ASSERT_TRUE(pool.Submit([s = &shared] {
        s->started.Add();
        s->release.Wait();
      }));
      EXPECT_LE(FreeWorkers(pool), n - k) << "right after the submit";
      ASSERT_TRUE(shared.started.WaitFor(k));
      EXPECT_EQ(FreeWorkers(pool), n - k) << "while it runs";
      EXPECT_EQ(pool.QueuedCount(), 0);
      EXPECT_EQ(pool.BusyCount(), k);
      EXPECT_EQ(pool.IdleThreadCount(), n - k);
      EXPECT_FALSE(pool.IsIdle());
    }
    shared.release.Open();
    ASSERT_TRUE(WaitUntil([&] { return pool.IsIdle(); }));
    EXPECT_EQ(FreeWorkers(pool), n);
    EXPECT_TRUE(pool.Stop());
  }
}

TEST(TaskPoolTest, StopModes) {
  enum class Ending {
    kStop,             // Stop(mode)
    kDestroy,          // the pool is destroyed while the first task runs
    kStopThenDestroy,  // Stop(mode), then the pool is destroyed at once
  };
  struct Case {
    std::string name;
    TaskPool::StopMode mode;
    bool waits;
    int runs;  // of the running task and the two queued behind it
    Ending ending = Ending::kStop;
  };
  const std::vector<Case> cases = {
      {"mode 0 drops the queued tasks", TaskPool::StopMode::kDropQueued, true, 1},
      {"mode 1 runs them first", TaskPool::StopMode::kRunQueued, true, 3},
      {"mode 2 runs them, returning at once", TaskPool::StopMode::kNoWait, false, 3},
      {"mode 3 acts as 2", static_cast<TaskPool::StopMode>(3), false, 3},
      {"other modes act as 0", static_cast<TaskPool::StopMode>(7), true, 1},
      {"destroying the pool acts as 2", TaskPool::StopMode::kNoWait, true, 3, Ending::kDestroy},
      {"destroying a pool that mode 2 is stopping runs them", TaskPool::StopMode::kNoWait, true,
       3, Ending::kStopThenDestroy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pool = std::make_unique<TaskPool>();
    ASSERT_TRUE(pool->Start(1, 1));
    struct Shared {
      TaskPool* pool = nullptr;
      bool holdThroughStop = false;
      pid_t destroyer = 0;
      Gate release;
      Counter started;
      std::atomic<int> runs{0};
    } shared;
    shared.pool = pool.get();
    shared.holdThroughStop = c.ending == Ending::kStopThenDestroy;
    shared.destroyer = gettid();
    // The first task holds the only worker until the stop releases waiters;
    // or, through a stop, until this thread has gone on to destroy the pool
    // and waits in the destructor.
    ASSERT_TRUE(pool->Submit([s = &shared] {
      s->started.Add();
      if (s->holdThroughStop) {
        s->release.Wait();
        EXPECT_TRUE(WaitUntil([s] { return IsAsleep(s->destroyer); }));
      } else {
        s->pool->WaitTaskDone();
      }
      s->runs.fetch_add(1);
    }));
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(pool->Submit([s = &shared] { s->runs.fetch_add(1); }));
    }
    ASSERT_TRUE(shared.started.WaitFor(1));
    EXPECT_EQ(pool->QueuedCount(), 2);

    if (c.ending != Ending::kDestroy) {
      EXPECT_TRUE(pool->Stop(c.mode));
    }
    if (c.ending != Ending::kStop) {
      // No worker outlives the pool, so every task that is going to run has
      // run when the destructor returns.
      shared.release.Open();
      pool.reset();
      EXPECT_EQ(shared.runs.load(), c.runs);
      continue;
    }
    if (c.waits) {
      EXPECT_EQ(pool->GetState(), TaskPool::kStopped);
    } else {
      ASSERT_TRUE(WaitUntil([&] { return pool->GetState() == TaskPool::kStopped; }));
    }
    EXPECT_EQ(shared.runs.load(), c.runs);
    EXPECT_EQ(pool->QueuedCount(), 0);
    EXPECT_EQ(pool->BusyCount(), 0);
    EXPECT_EQ(pool->ThreadCount(), 0);
  }
}

TEST(TaskPoolTest, StopWithATimeLimitGivesUpButThePoolStillStops) {
  TaskPool pool;
  ASSERT_TRUE(pool.Start(1, 1));
  struct Shared {
    Gate release;
    Counter started;
  } shared;
  ASSERT_TRUE(pool.Submit([s = &shared] {
    s->started.Add();
    s->release.Wait();
  }));
  ASSERT_TRUE(shared.started.WaitFor(1));
  EXPECT_FALSE(pool.Stop(TaskPool::StopMode::kDropQueued, 30));
  EXPECT_EQ(pool.GetState(), TaskPool::kStopping);
  shared.release.Open();
  EXPECT_TRUE(WaitUntil([&] { return pool.GetState() == TaskPool::kStopped; }));
}

TEST(TaskPoolTest, WaitTaskDoneTakesOneSignal) {
  TaskPool pool;
  EXPECT_FALSE(pool.WaitTaskDone()) << "not running: false at once";
  EXPECT_FALSE(pool.SignalTaskDone());

  ASSERT_TRUE(pool.Start(1, 1));
  struct Shared {
    Gate release;
    Counter thirdStarted;
  } shared;
  // On one worker, the third task starts only after the first two have
  // finished and each set the signal.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(pool.Submit([] {}));
  ASSERT_TRUE(pool.Submit([s = &shared] {
    s->thirdStarted.Add();
    s->release.Wait();
  }));
  ASSERT_TRUE(shared.thirdStarted.WaitFor(1));
  EXPECT_TRUE(pool.WaitTaskDone(0)) << "set before the call";
  EXPECT_FALSE(pool.WaitTaskDone(0)) << "two finished tasks satisfy one wait";
  EXPECT_FALSE(pool.WaitTaskDone(20, true)) << "with pumping too";

  shared.release.Open();
  EXPECT_TRUE(pool.WaitTaskDone());

  EXPECT_TRUE(pool.SignalTaskDone());
  EXPECT_TRUE(pool.WaitTaskDone(0));
  EXPECT_TRUE(pool.Stop());
  EXPECT_FALSE(pool.WaitTaskDone());
}

TEST(TaskPoolTest, SubmitRefusals) {
  TaskPool pool;
  EXPECT_FALSE(pool.Submit([] {})) << "not running";
  EXPECT_FALSE(pool.SubmitPacket(5));
  EXPECT_EQ(pool.QueuedCount(), 0);

  ASSERT_TRUE(pool.Start(1, 1));
  pool.SetThreadHooks({}, {}, {});  // nothing given, nothing stored
  EXPECT_TRUE(pool.Pause());        // so a slip would stay counted
  EXPECT_FALSE(pool.Submit(nullptr));
  EXPECT_FALSE(pool.Submit(TaskPool::Routine{}, 1, 2));
  EXPECT_FALSE(pool.SubmitPacket(0));
  EXPECT_EQ(pool.QueuedCount(), 0);
  EXPECT_TRUE(pool.Resume());
  EXPECT_TRUE(pool.Stop());
}

std::atomic<std::intptr_t> g_param{0};
std::atomic<std::intptr_t> g_key{0};
void RecordParamAndKey(std::intptr_t param, std::intptr_t key) {
  g_param = param;
  g_key = key;
}

TEST(TaskPoolTest, RoutinesGetParamAndKey) {
  TaskPool pool;
  ASSERT_TRUE(pool.Start(1, 1));
  ASSERT_TRUE(pool.Submit(&RecordParamAndKey, 41, -7));
  ASSERT_TRUE(pool.WaitTaskDone(5000));
  EXPECT_EQ(g_param.load(), 41);
  EXPECT_EQ(g_key.load(), -7);

  // A bare packet value is not code; without a dispatcher it is only counted.
  ASSERT_TRUE(pool.SubmitPacket(0xdead, 1, 2));
  EXPECT_TRUE(pool.WaitTaskDone(5000));
  EXPECT_TRUE(WaitUntil([&] { return pool.IsIdle(); }));
  EXPECT_TRUE(pool.Stop());
}

TEST(TaskPoolTest, AnExtraWorkerComesWithWorkAndEndsWhenIdle) {
  TaskPool pool;
  ASSERT_TRUE(pool.Start(1, 2, 100));
  struct Shared {
    Gate release;
    Counter started;
  } shared;
  auto blocking = [s = &shared] {
    s->started.Add();
    s->release.Wait();
  };
  ASSERT_TRUE(pool.Submit(blocking));
  ASSERT_TRUE(shared.started.WaitFor(1));
  EXPECT_EQ(pool.ThreadCount(), 1);
  // Now work piles up beyond the workers: the manager adds one.
  ASSERT_TRUE(pool.Submit(blocking));
  ASSERT_TRUE(shared.started.WaitFor(2));
  EXPECT_EQ(pool.ThreadCount(), 2);
  EXPECT_EQ(pool.BusyCount(), 2);

  shared.release.Open();
  ASSERT_TRUE(WaitUntil([&] { return pool.ThreadCount() == 1; }));
  // The initial worker has been idle as long and never ends that way.
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(pool.ThreadCount(), 1);
  EXPECT_EQ(pool.GetState(), TaskPool::kRunning);
  EXPECT_TRUE(pool.Stop());
}

TEST(TaskPoolTest, SettersApplyFloorsOnlyWhileRunning) {
  TaskPool pool;
  pool.SetMaxThreads(9);
  pool.SetIdleTimeout(500);
  EXPECT_EQ(pool.MaxThreads(), 0);
  EXPECT_EQ(pool.IdleTimeoutMs(), 0);

  ASSERT_TRUE(pool.Start(1, 1, 1000));
  pool.SetMaxThreads(0);
  EXPECT_EQ(pool.MaxThreads(), 1);
  pool.SetIdleTimeout(50);
  EXPECT_EQ(pool.IdleTimeoutMs(), 100);
  pool.SetMaxThreads(3);
  EXPECT_EQ(pool.MaxThreads(), 3);
  EXPECT_TRUE(pool.Stop());
}

TEST(TaskPoolTest, PauseHoldsTasksUntilResume) {
  TaskPool pool;
  EXPECT_FALSE(pool.Pause()) << "not running";
  EXPECT_FALSE(pool.Resume());
  EXPECT_FALSE(pool.WaitResumed(0));

  ASSERT_TRUE(pool.Start(2, 2));
  EXPECT_TRUE(pool.WaitResumed(0));
  EXPECT_TRUE(pool.Pause());
  EXPECT_FALSE(pool.WaitResumed(0));
  Counter ran;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.Submit([r = &ran] { r->Add(); }));
  // Each idle worker may hold one taken packet at the gate; all stay counted.
  EXPECT_EQ(pool.QueuedCount(), 5);
  EXPECT_EQ(pool.BusyCount(), 0);
  EXPECT_FALSE(pool.WaitTaskDone(50)) << "nothing runs while paused";
  EXPECT_EQ(ran.Value(), 0);

  EXPECT_TRUE(pool.Resume());
  EXPECT_TRUE(pool.WaitResumed());
  EXPECT_TRUE(ran.WaitFor(5));
  EXPECT_TRUE(pool.Stop());
}

TEST(TaskPoolTest, PausedPoolStopsAtOnce) {
  TaskPool pool;
  ASSERT_TRUE(pool.Start(2, 2));
  ASSERT_TRUE(pool.Pause());
  std::atomic<int> ran{0};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.Submit([r = &ran] { r->fetch_add(1); }));
  EXPECT_TRUE(pool.Stop(TaskPool::StopMode::kDropQueued));
  EXPECT_EQ(ran.load(), 0);
}

// Waits with pump = 1 on the window's thread keep its messages flowing: here
// the running task can only finish once the window's thread has handled a
// message it posted.
TEST(TaskPoolTest, PumpingWaitsDispatchWindowMessages) {
  struct Case {
    std::string name;
    std::function<bool(TaskPool&)> wait;
  };
  const std::vector<Case> cases = {
      {"WaitTaskDone", [](TaskPool& p) { return p.WaitTaskDone({}, true); }},
      {"Stop", [](TaskPool& p) { return p.Stop(TaskPool::StopMode::kDropQueued, 0, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskPool pool;
    TestPump pump(pool);
    ASSERT_TRUE(pool.Start(1, 1));
    struct Shared {
      TestPump* pump = nullptr;
      Counter started;
      Gate handled;
      bool sawHandled = false;
    } shared;
    shared.pump = &pump;
    ASSERT_TRUE(pool.Submit([s = &shared] {
      s->started.Add();
      s->pump->Post([s] { s->handled.Open(); });
      s->sawHandled = s->handled.Wait();
    }));
    ASSERT_TRUE(shared.started.WaitFor(1));
    EXPECT_TRUE(c.wait(pool));
    EXPECT_TRUE(WaitUntil([&] { return pool.IsIdle(); }));
    EXPECT_TRUE(shared.sawHandled);
  }
}

TEST(TaskPoolTest, RestartsAfterStop) {
  TaskPool pool;
  struct Shared {
    TaskPool* pool = nullptr;
    Counter started;
    std::atomic<int> stale{0};
  } shared;
  shared.pool = &pool;

  // First run: a mode-0 stop drops a queued task and leaves a spare sentinel.
  ASSERT_TRUE(pool.Start(1, 1));
  ASSERT_TRUE(pool.Submit([s = &shared] {
    s->started.Add();
    s->pool->WaitTaskDone();
  }));
  ASSERT_TRUE(pool.Submit([s = &shared] { s->stale.fetch_add(1); }));
  ASSERT_TRUE(shared.started.WaitFor(1));
  ASSERT_TRUE(pool.Stop());

  // Later runs see nothing of it: their tasks run, their workers stay.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_TRUE(pool.Start(2, 2));
    Counter ran;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.Submit([r = &ran] { r->Add(); }));
    EXPECT_TRUE(ran.WaitFor(10));
    EXPECT_EQ(pool.ThreadCount(), 2);
    EXPECT_TRUE(pool.Stop());
    EXPECT_EQ(pool.GetState(), TaskPool::kStopped);
  }
  EXPECT_EQ(shared.stale.load(), 0);
}

std::atomic<int> g_poolStarted{0};
std::atomic<int> g_poolStopped{0};
std::atomic<int> g_threadStarts{0};
std::atomic<int> g_threadEnds{0};
std::atomic<std::uintptr_t> g_dispatchedValue{0};
std::atomic<std::intptr_t> g_dispatchedParam{0};

TEST(TaskPoolTest, HooksAndDispatcher) {
  for (auto* counter : {&g_poolStarted, &g_poolStopped, &g_threadStarts, &g_threadEnds})
    *counter = 0;
  TaskPool pool;
  pool.SetPoolHooks([] { g_poolStarted.fetch_add(1); }, [] { g_poolStopped.fetch_add(1); });
  pool.SetThreadHooks([] { g_threadStarts.fetch_add(1); }, [] { g_threadEnds.fetch_add(1); });
  ASSERT_TRUE(pool.Start(3, 3));
  EXPECT_EQ(g_poolStarted.load(), 1);
  EXPECT_TRUE(WaitUntil([] { return g_threadStarts.load() == 3; }));
  EXPECT_TRUE(pool.Stop());
  EXPECT_EQ(g_threadEnds.load(), 3);
  EXPECT_EQ(g_poolStopped.load(), 1);

  // Only the given hook is stored: the thread hooks stay.
  pool.SetThreadHooks({}, {}, [](std::uintptr_t value, std::intptr_t param, std::intptr_t) {
    g_dispatchedValue = value;
    g_dispatchedParam = param;
  });
  ASSERT_TRUE(pool.Start(1, 1));
  EXPECT_TRUE(WaitUntil([] { return g_threadStarts.load() == 4; }));
  ASSERT_TRUE(pool.SubmitPacket(0x5eed, 12));
  ASSERT_TRUE(pool.WaitTaskDone(5000));
  EXPECT_EQ(g_dispatchedValue.load(), 0x5eedu);
  EXPECT_EQ(g_dispatchedParam.load(), 12);
  ASSERT_TRUE(pool.Submit(&RecordParamAndKey, 13));
  ASSERT_TRUE(pool.WaitTaskDone(5000));
  EXPECT_EQ(g_dispatchedValue.load(), reinterpret_cast<std::uintptr_t>(&RecordParamAndKey));
  EXPECT_EQ(g_dispatchedParam.load(), 13);
  EXPECT_TRUE(pool.Stop());
  EXPECT_EQ(g_poolStopped.load(), 2);
}

// Destroying a running pool must not free it under a worker still in a task.
TEST(TaskPoolTest, DestructionWaitsForRunningTasks) {
  auto pool = std::make_unique<TaskPool>();
  ASSERT_TRUE(pool->Start(2, 2));
  struct Shared {
    TaskPool* pool = nullptr;
    Counter started;
    std::atomic<int> finished{0};
  } shared;
  shared.pool = pool.get();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pool->Submit([s = &shared] {
      s->started.Add();
      // Still reading the pool after the destructor has begun stopping it.
      while (s->pool->GetState() != TaskPool::kStopping) std::this_thread::yield();
      s->finished.fetch_add(1);
    }));
  }
  ASSERT_TRUE(shared.started.WaitFor(2));
  pool.reset();
  EXPECT_EQ(shared.finished.load(), 2);
}

}  // namespace
}  // namespace veltrane
