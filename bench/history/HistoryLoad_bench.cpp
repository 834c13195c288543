// What keeping the history costs a real monitoring run: 1,000 items (500 JD,
// 500 Tmall) checked about 100 times a second for 60 s against the shop
// simulator, with and without the history store behind the item board. A
// thread of the benchmark flips the stock of one item every 100 ms, so that
// the history has changes to keep besides each item's first row.
//
//   bench_HistoryLoad_bench [--benchmark_filter=...]
//   VELTRANE_BENCH_SECONDS=10 bench_HistoryLoad_bench   (a shorter round)
//
// Counters: checks_per_s, cpu_us_per_check (the whole process, the
// in-process shop included), rows (kept in the file), file_kib (the file
// and its write-ahead log), longest_observe_us (the longest time a check
// spent handing its row to the store: the goal is that a check never waits
// on the disk), history_us_per_check (the writer thread's CPU and the
// time checks spent in Observe, per check) and history_pct (that share on
// top of the rest of a check: goal under 5 %). The whole-process figures of
// history:0 and history:1 differ from round to round by more than the
// history costs; history_pct is measured inside one round.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "../probes/ProbeHarness.h"
#include "app/HistoryLink.h"
#include "history/HistoryStore.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

constexpr int kItemsPerShop = 500;
constexpr int kFirstJd = 100001;
constexpr int kFirstTmall = 500001;
constexpr auto kFlipEvery = std::chrono::milliseconds(100);

// CPU seconds of this process's threads named `name` (from /proc; the
// history's writer names its thread), or -1 where none is.
double ThreadCpuSeconds(const std::string& name) {
  double seconds = -1;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    std::ifstream comm(task.path() / "comm");
    std::string found;
    if (!std::getline(comm, found) || found != name) continue;
    std::ifstream statFile(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // Fields after the name in parentheses: utime and stime are the 12th
    // and 13th of them.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i) {
      if (i == 12) utime = std::strtod(field.c_str(), nullptr);
      if (i == 13) stime = std::strtod(field.c_str(), nullptr);
    }
    seconds = std::max(seconds, 0.0) + (utime + stime) / tick;
  }
  return seconds;
}

std::chrono::seconds Measured() {
  const char* text = std::getenv("VELTRANE_BENCH_SECONDS");
  const long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 60;
  return std::chrono::seconds(std::clamp(seconds, 1L, 3600L));
}

void Stock(ShopSimulator& shop, int index, bool inStock) {
  if (index < kItemsPerShop) {
    JdItemState item;
    item.name = "历史记录基准的商品 " + std::to_string(index);
    item.inStock = inStock;
    shop.SetJdItem(std::to_string(kFirstJd + index), item);
  } else {
    TmallItemState item;
    item.title = "历史记录基准的商品 " + std::to_string(index);
    item.quantity = inStock ? 50 : 0;
    shop.SetTmallItem(std::to_string(kFirstTmall + index - kItemsPerShop), item);
  }
}

void BM_HistoryLoad(benchmark::State& state) {
  const bool withHistory = state.range(0) != 0;
  ShopSimulator shop;
  if (!shop.Start()) {
    state.SkipWithError("the shop simulator did not start");
    return;
  }
  for (int i = 0; i < 2 * kItemsPerShop; ++i) Stock(shop, i, false);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("veltrane-history-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "history.sqlite3").string();
  std::filesystem::remove(path);
  double checksPerSecond = 0, cpuPerCheck = 0, rows = 0, fileKib = 0;
  std::atomic<std::int64_t> longestObserveNs{0};
  std::atomic<std::int64_t> observeNs{0};
  double historyCpuPerCheck = 0;
  for (auto _ : state) {
    std::string error;
    std::unique_ptr<HistoryStore> store;
    if (withHistory) {
      store = HistoryStore::Open(path, 180, Now().time_since_epoch().count(), nullptr, error);
      if (!store) {
        state.SkipWithError(error.c_str());
        return;
      }
    }
    bench::ProbeHarness harness(shop.BaseUrl());
    std::atomic<std::uint64_t> checks{0};
    harness.Session().board.SetObserver([&](const BoardRow& row) {
      ++checks;
      if (!store) return;
      const auto begin = std::chrono::steady_clock::now();
      store->Observe(ObservationOf(row));
      const std::int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - begin)
                                    .count();
      observeNs += took;
      std::int64_t longest = longestObserveNs.load();
      while (took > longest && !longestObserveNs.compare_exchange_weak(longest, took)) {
      }
    });
    harness.SetText(Control::编辑框1, bench::IdList(kFirstJd, kItemsPerShop));
    harness.SetText(Control::编辑框2, bench::IdList(kFirstTmall, kItemsPerShop));
    // Five workers pausing 40 ms after each check: about 100 checks a
    // second on this machine's simulator.
    harness.SetText(Control::编辑框3, "40");
    harness.SetText(Control::编辑框4, "5");
    std::atomic<bool> flipping{true};
    std::thread flipper([&] {
      std::mt19937 random(42);
      std::uniform_int_distribution<int> pick(0, 2 * kItemsPerShop - 1);
      std::vector<bool> stocked(2 * kItemsPerShop, false);
      while (flipping) {
        const int i = pick(random);
        stocked[static_cast<std::size_t>(i)] = !stocked[static_cast<std::size_t>(i)];
        Stock(shop, i, stocked[static_cast<std::size_t>(i)]);
        std::this_thread::sleep_for(kFlipEvery);
      }
    });
    harness.StartRun();
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = bench::ProcessCpuSeconds();
    const double writerBegin = ThreadCpuSeconds(HistoryStore::kWriterThreadName);
    const std::int64_t observeBegin = observeNs.load();
    if (withHistory && writerBegin < 0) {
      harness.StopRun();
      flipping = false;
      flipper.join();
      state.SkipWithError("the history's writer thread was not found by its name");
      return;
    }
    std::this_thread::sleep_for(Measured());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double cpu = bench::ProcessCpuSeconds() - cpuBegin;
    const double writer = ThreadCpuSeconds(HistoryStore::kWriterThreadName) - writerBegin;
    const auto observed = static_cast<double>(observeNs.load() - observeBegin) / 1e9;
    const auto counted = static_cast<double>(checks.load());
    harness.StopRun();
    flipping = false;
    flipper.join();
    checksPerSecond = counted / seconds;
    cpuPerCheck = counted > 0 ? cpu * 1e6 / counted : 0;
    // Time in Observe is wall time on the checking thread: an upper bound
    // of its CPU.
    historyCpuPerCheck = counted > 0 ? (writer + observed) * 1e6 / counted : 0;
    if (store) {
      store->Flush();
      rows = static_cast<double>(store->Rows(std::nullopt, "", 0).size());
    }
  }
  for (const char* suffix : {"", "-wal"}) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path + suffix, ignored);
    if (!ignored) fileKib += static_cast<double>(size) / 1024;
  }
  std::filesystem::remove_all(folder);
  state.counters["checks_per_s"] = checksPerSecond;
  state.counters["cpu_us_per_check"] = cpuPerCheck;
  state.counters["history_us_per_check"] = historyCpuPerCheck;
  state.counters["history_pct"] =
      cpuPerCheck > historyCpuPerCheck
          ? 100 * historyCpuPerCheck / (cpuPerCheck - historyCpuPerCheck)
          : 0;
  state.counters["rows"] = rows;
  state.counters["file_kib"] = fileKib;
  state.counters["longest_observe_us"] = static_cast<double>(longestObserveNs.load()) / 1000;
}
BENCHMARK(BM_HistoryLoad)
    ->ArgName("history")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
