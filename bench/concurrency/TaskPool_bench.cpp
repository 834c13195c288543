// TaskPool against a plain pool (one mutex, one condition variable, a
// std::deque of the same three-word packets) with the same number of workers:
// throughput of 1,000,000 empty tasks, and the time from Submit to the start of
// a task on an idle pool.
//
//   bench_TaskPool_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "concurrency/TaskPool.h"

namespace veltrane {
namespace {

using Routine = TaskPool::Routine;
constexpr int kTasks = 1'000'000;

class PlainPool {
 public:
  explicit PlainPool(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~PlainPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void Submit(Routine routine, std::intptr_t param, std::intptr_t key) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(Item{routine, param, key});
      ++pending_;
    }
    work_.notify_one();
  }
  void WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return pending_ == 0; });
  }

 private:
  struct Item {
    Routine routine;
    std::intptr_t param, key;
  };
  void Work() {
    for (;;) {
      Item item;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || !items_.empty(); });
        if (items_.empty()) return;
        item = items_.front();
        items_.pop_front();
      }
      item.routine(item.param, item.key);
      std::lock_guard lock(mutex_);
      if (--pending_ == 0) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_, idle_;
  std::deque<Item> items_;
  int pending_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

void Empty(std::intptr_t, std::intptr_t) {}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The task that measures: param is the submit time; key points at the slot
// that receives the delay and wakes the submitter.
struct Arrival {
  std::atomic<std::int64_t> delayNs{-1};
};
void Measure(std::intptr_t submittedNs, std::intptr_t arrival) {
  auto* slot = reinterpret_cast<Arrival*>(arrival);
  slot->delayNs.store(NowNs() - submittedNs, std::memory_order_release);
  slot->delayNs.notify_one();
}

template <typename SubmitFn>
void RunLatency(benchmark::State& state, SubmitFn submit) {
  std::vector<double> samples;
  Arrival arrival;
  for (auto _ : state) {
    arrival.delayNs.store(-1, std::memory_order_relaxed);
    submit(&Measure, static_cast<std::intptr_t>(NowNs()),
           reinterpret_cast<std::intptr_t>(&arrival));
    arrival.delayNs.wait(-1, std::memory_order_acquire);
    const double seconds = static_cast<double>(arrival.delayNs.load()) / 1e9;
    state.SetIterationTime(seconds);
    samples.push_back(seconds * 1e6);
  }
  std::sort(samples.begin(), samples.end());
  state.counters["p50_us"] = samples[samples.size() / 2];
  state.counters["p99_us"] = samples[samples.size() * 99 / 100];
}

void BM_TaskPool_Throughput(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  TaskPool pool;
  if (!pool.Start(workers, workers)) {
    state.SkipWithError("Start failed");
    return;
  }
  auto runAll = [&] {
    for (int i = 0; i < kTasks; ++i) {
      if (!pool.Submit(&Empty)) return false;
    }
    // Polled with short sleeps: a waiter spinning on the counters would pull
    // the workers' cache line away from them on every task.
    while (!pool.IsIdle()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return true;
  };
  // One untimed pass for both pools: the first backlog of a million packets
  // costs each of them fresh memory that later passes reuse.
  (void)runAll();
  for (auto _ : state) {
    if (!runAll()) state.SkipWithError("Submit failed");
  }
  state.SetItemsProcessed(state.iterations() * kTasks);
  pool.Stop();
}

void BM_PlainPool_Throughput(benchmark::State& state) {
  PlainPool pool(static_cast<int>(state.range(0)));
  auto runAll = [&] {
    for (int i = 0; i < kTasks; ++i) pool.Submit(&Empty, 0, 0);
    pool.WaitIdle();
  };
  runAll();
  for (auto _ : state) runAll();
  state.SetItemsProcessed(state.iterations() * kTasks);
}

void BM_TaskPool_SubmitToStart(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  TaskPool pool;
  if (!pool.Start(workers, workers)) {
    state.SkipWithError("Start failed");
    return;
  }
  RunLatency(state, [&](Routine routine, std::intptr_t param, std::intptr_t key) {
    if (!pool.Submit(routine, param, key)) std::terminate();
  });
  pool.Stop();
}

void BM_PlainPool_SubmitToStart(benchmark::State& state) {
  PlainPool pool(static_cast<int>(state.range(0)));
  RunLatency(state, [&](Routine routine, std::intptr_t param, std::intptr_t key) {
    pool.Submit(routine, param, key);
  });
}

BENCHMARK(BM_TaskPool_Throughput)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPool_Throughput)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaskPool_SubmitToStart)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPool_SubmitToStart)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
