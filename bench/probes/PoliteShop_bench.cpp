// What pacing costs and buys, against the shop simulator answering every
// request after 50 ms.
//
//   bench_PoliteShop_bench
//
// BM_DetectionLatency: 10 JD items, 5 workers; one item at a time flips to
// in stock at a random instant and the time until its check finds it (the
// alert line is written just before the board records it) is measured over
// 30 flips: p50_ms and p99_ms. Arguments: refresh (ItemPageRefreshSeconds,
// 600 or 0), rate (MaxRequestsPerSecond for JD, 0: no limit) and pause (the
// pause after each check, ms). At a budget of 5 requests a second the
// requests set the latency; with pause 1000 and no budget the pause does.
// requests_per_check is every JD request over every JD check of the run.
// Goals: at the budget, p50 with refresh 600 at most half of that with 0,
// and at most 1.1 requests per check.
//
// BM_Politeness: the same items, pause 0, no budget; every answer is 429
// with Retry-After: 5 for 20 s. held_requests counts the requests the shop
// got during those 20 s (goal: the first ones, then one probe per 5 s);
// recovery_ms is the time from the end of the 429s to the first check that
// ends with an answer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ProbeHarness.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kItems = 10;
constexpr int kFirstId = 300001;
constexpr int kFlips = 30;
constexpr auto kLatency = milliseconds(50);
constexpr int kWorkers = 5;

std::string IdList() {
  std::string list;
  for (int i = 0; i < kItems; ++i) list += std::to_string(kFirstId + i) + "\r\n";
  return list;
}

const BoardRow* RowOf(const std::vector<BoardRow>& rows, const std::string& id) {
  for (const BoardRow& row : rows)
    if (row.id == id) return &row;
  return nullptr;
}

// Waits until the board's row of `id` stands in `state`; false after 60 s.
bool WaitForState(bench::ProbeHarness& harness, const std::string& id, ItemState state) {
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    const std::vector<BoardRow> rows = harness.Session().board.Rows();
    const BoardRow* row = RowOf(rows, id);
    if (row != nullptr && row->state == state) return true;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return false;
}

std::size_t JdRequests(const ShopSimulator& shop) {
  return shop.RequestsTo("/stock").size() + shop.RequestsTo("/api/checkChat").size() +
         shop.RequestsTo("/3").size();  // the item pages, "/300001.html" …
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void BM_DetectionLatency(benchmark::State& state) {
  const auto refresh = state.range(0);
  const auto rate = static_cast<double>(state.range(1));
  const auto pause = state.range(2);
  ShopSimulator shop;
  if (!shop.Start()) {
    state.SkipWithError("the shop simulator did not start");
    return;
  }
  shop.SetLatency(kLatency);
  std::mt19937 random(12345);
  std::vector<double> latencies;
  double requestsPerCheck = 0;
  double checksCounted = 0;
  double stockRequests = 0;
  for (auto _ : state) {
    bench::ProbeHarness harness(shop.BaseUrl(), [&](Settings& s) {
      s.itemPageRefreshSeconds = refresh;
      s.pacing.jd.maxRequestsPerSecond = rate;
    });
    harness.SetText(Control::编辑框1, IdList());
    harness.SetText(Control::编辑框2, "");
    harness.SetText(Control::编辑框3, std::to_string(pause));
    harness.SetText(Control::编辑框4, std::to_string(kWorkers));
    harness.StartRun();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    shop.ClearRequests();
    std::uint64_t checksBefore = 0;
    for (const BoardRow& row : harness.Session().board.Rows()) checksBefore += row.checks;
    for (int flip = 0; flip < kFlips; ++flip) {
      const std::string id = std::to_string(kFirstId + static_cast<int>(random() % kItems));
      std::this_thread::sleep_for(milliseconds(200 + random() % 800));
      JdItemState item = shop.JdItem(id);
      item.inStock = true;
      const auto flipped = Clock::now();
      shop.SetJdItem(id, item);
      if (!WaitForState(harness, id, ItemState::kInStock)) {
        state.SkipWithError("no alert within a minute");
        return;
      }
      latencies.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - flipped).count());
      item.inStock = false;
      shop.SetJdItem(id, item);
      if (!WaitForState(harness, id, ItemState::kNotBuyable)) {
        state.SkipWithError("the item did not go out of stock again");
        return;
      }
    }
    std::uint64_t checks = 0;
    for (const BoardRow& row : harness.Session().board.Rows()) checks += row.checks;
    harness.StopRun();
    checksCounted = static_cast<double>(checks - checksBefore);
    stockRequests = static_cast<double>(shop.RequestsTo("/stock").size());
    requestsPerCheck = static_cast<double>(JdRequests(shop)) / std::max(1.0, checksCounted);
  }
  state.counters["p50_ms"] = Percentile(latencies, 0.5);
  state.counters["p99_ms"] = Percentile(latencies, 0.99);
  state.counters["requests_per_check"] = requestsPerCheck;
  state.counters["checks"] = checksCounted;
  state.counters["stock_requests"] = stockRequests;
}
BENCHMARK(BM_DetectionLatency)
    ->ArgNames({"refresh", "rate", "pause"})
    ->Args({600, 5, 0})
    ->Args({0, 5, 0})
    ->Args({600, 0, 1000})
    ->Args({0, 0, 1000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void BM_Politeness(benchmark::State& state) {
  ShopSimulator shop;
  if (!shop.Start()) {
    state.SkipWithError("the shop simulator did not start");
    return;
  }
  shop.SetLatency(kLatency);
  double heldRequests = 0;
  double recoveryMs = 0;
  for (auto _ : state) {
    bench::ProbeHarness harness(shop.BaseUrl());
    harness.SetText(Control::编辑框1, IdList());
    harness.SetText(Control::编辑框2, "");
    harness.SetText(Control::编辑框4, std::to_string(kWorkers));
    harness.StartRun();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ShopFault refuse;
    refuse.kind = ShopFaultKind::kHttpError;
    refuse.status = 429;
    refuse.retryAfter = "5";
    shop.ClearRequests();
    shop.SetFault({}, refuse);
    std::this_thread::sleep_for(std::chrono::seconds(20));
    heldRequests = static_cast<double>(shop.Requests().size());
    shop.ClearFaults();
    const auto cleared = Clock::now();
    const auto clearedAt = Now();
    const auto until = cleared + std::chrono::seconds(60);
    bool answered = false;
    while (!answered && Clock::now() < until) {
      for (const BoardRow& row : harness.Session().board.Rows())
        answered = answered || (row.lastCheck && *row.lastCheck >= clearedAt &&
                                row.state == ItemState::kNotBuyable);
      if (!answered) std::this_thread::sleep_for(milliseconds(1));
    }
    recoveryMs = std::chrono::duration<double, std::milli>(Clock::now() - cleared).count();
    harness.StopRun();
  }
  state.counters["held_requests"] = heldRequests;
  state.counters["recovery_ms"] = recoveryMs;
}
BENCHMARK(BM_Politeness)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
