// Probes per second of a real monitoring run: 7 JD and 7 Tmall items, pause
// 0, the shop simulator answering every request after 20 ms, 1 to 16
// workers. Measured against the rate the design allows: each worker busy
// with back-to-back requests (a JD check is 3 requests, a Tmall check 1, so
// on this mix a worker does one check per 40 ms, 25 per second), and no
// more than one hand-out per 10 ms from the monitor thread (100 per
// second). The goal is 0.9 of that at every thread count.
//
//   bench_ProbeRate_bench
//
// Counters: probes_per_s (checks started per second, counted at the shop as
// item page requests over 8 s after 2 s of warm-up), ideal_per_s, of_ideal
// (the ratio) and cpu_ms_per_probe (the whole process, the in-process shop
// included). request_ms is one request's round trip measured alone just
// before the run (20 ms plus what the machine adds); of_measured_ideal is
// the rate against the same ideal computed with that round trip instead of
// 20 ms, which tells the design's losses from a loaded machine's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ProbeHarness.h"
#include "http/WebRequest.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

constexpr int kItemsPerShop = 7;
constexpr auto kLatency = std::chrono::milliseconds(20);
constexpr auto kWarmUp = std::chrono::seconds(2);
constexpr auto kMeasured = std::chrono::seconds(8);
constexpr double kRequestsPerJdCheck = 3;
constexpr double kRequestsPerTmallCheck = 1;
constexpr double kHandOutsPerSecond = 100;  // one per 10 ms

// Checks started at the shop: one JD item page or one Tmall mobile page per
// check.
struct CheckCounts {
  std::size_t jd = 0;
  std::size_t tmall = 0;
};

CheckCounts CountChecks(const ShopSimulator& shop) {
  CheckCounts counts;
  for (const RecordedRequest& request : shop.Requests()) {
    if (request.path == "/item.htm") {
      ++counts.tmall;
    } else if (request.path.ends_with(".html")) {
      ++counts.jd;
    }
  }
  return counts;
}

// Mean round trip of one request for a Tmall page, over about a second.
double MeanRequestMs(const std::string& url) {
  const auto begin = std::chrono::steady_clock::now();
  int requests = 0;
  double elapsed = 0;
  do {
    (void)WebRequest(url);
    ++requests;
    elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  } while (elapsed < 1000);
  return elapsed / requests;
}

// Checks per second the design allows: every worker busy with back-to-back
// requests of `requestMs` each, capped by the monitor's hand-out spacing.
double IdealRate(int threads, double requestMs) {
  const double perWorker = 1000 / ((kRequestsPerJdCheck + kRequestsPerTmallCheck) / 2 * requestMs);
  return std::min(threads * perWorker, kHandOutsPerSecond);
}

void BM_ProbeRate(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  ShopSimulator shop;
  if (!shop.Start()) {
    state.SkipWithError("the shop simulator did not start");
    return;
  }
  shop.SetLatency(kLatency);
  const double ideal =
      IdealRate(threads, std::chrono::duration<double, std::milli>(kLatency).count());
  const double requestMs = MeanRequestMs(shop.BaseUrl() + "/item.htm?id=500001&areaId=110101");
  double rate = 0;
  double cpuPerProbe = 0;
  for (auto _ : state) {
    // The design's rate is that of the classic check, three requests each,
    // which the item page counts.
    bench::ProbeHarness harness(shop.BaseUrl(), [](Settings& s) { s.itemPageRefreshSeconds = 0; });
    harness.SetText(Control::编辑框1, bench::IdList(100001, kItemsPerShop));
    harness.SetText(Control::编辑框2, bench::IdList(500001, kItemsPerShop));
    harness.SetText(Control::编辑框4, std::to_string(threads));
    harness.StartRun();
    std::this_thread::sleep_for(kWarmUp);
    shop.ClearRequests();
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = bench::ProcessCpuSeconds();
    std::this_thread::sleep_for(kMeasured);
    const CheckCounts counts = CountChecks(shop);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double cpu = bench::ProcessCpuSeconds() - cpuBegin;
    harness.StopRun();
    const double probes = static_cast<double>(counts.jd + counts.tmall);
    rate = probes / seconds;
    cpuPerProbe = probes > 0 ? cpu * 1000 / probes : 0;
  }
  state.counters["probes_per_s"] = rate;
  state.counters["ideal_per_s"] = ideal;
  state.counters["of_ideal"] = rate / ideal;
  state.counters["cpu_ms_per_probe"] = cpuPerProbe;
  state.counters["request_ms"] = requestMs;
  state.counters["of_measured_ideal"] = rate / IdealRate(threads, requestMs);
}
BENCHMARK(BM_ProbeRate)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
