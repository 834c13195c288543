// Request rate of WebRequest against the shop simulator on loopback, next to
// wrk's rate on the same endpoint with the same number of connections, in one
// run. The simulator runs in this process; wrk runs as a child process.
//
//   bench_WebRequest_bench
//
// BM_WebRequestGet2KB is the plain rate. BM_WebRequestVsWrk alternates short
// rounds of WebRequest and of wrk, so that both meet the same load from the
// rest of the machine, and reports the medians and the median of the
// per-round ratios (WebRequest over wrk). wrk gets one thread per connection
// up to two. WebRequest's rate rests on reusing one connection per thread.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/WebRequest.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPath = "/bytes";  // 2048 bytes of text
constexpr size_t kBodyBytes = 2048;
constexpr int kRoundSeconds = 2;
constexpr int kRounds = 5;

ShopSimulator& Shop() {
  static const std::unique_ptr<ShopSimulator> shop = [] {
    auto started = std::make_unique<ShopSimulator>();
    if (!started->Start()) std::fprintf(stderr, "shop simulator did not start\n");
    return started;
  }();
  return *shop;
}

std::string Url() { return Shop().BaseUrl() + kPath; }

bool GetOnce(const std::string& url) {
  int status = 0;
  std::string body = WebRequest(url, {.statusCode = &status});
  return status == 200 && body.size() == kBodyBytes;
}

void BM_WebRequestGet2KB(benchmark::State& state) {
  const std::string url = Url();
  for (auto _ : state) {
    if (!GetOnce(url)) {
      state.SkipWithError("unexpected answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WebRequestGet2KB)->Threads(1)->Threads(4)->UseRealTime()->MinTime(2.0);

// Requests per second of `threads` threads calling WebRequest for one round;
// negative when an answer was wrong.
double WebRequestRate(int threads) {
  const std::string url = Url();
  std::atomic<bool> stop{false};
  std::atomic<long> done{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  const auto start = Clock::now();
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        if (!GetOnce(url)) failed = true;
        done.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(kRoundSeconds));
  stop = true;
  for (auto& worker : workers) worker.join();
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  return failed ? -1 : static_cast<double>(done.load()) / elapsed.count();
}

// wrk's requests per second for one round; negative when wrk failed.
double WrkRate(int connections) {
  const int threads = std::min(connections, 2);
  const std::string command = "wrk -t" + std::to_string(threads) + " -c" +
                              std::to_string(connections) + " -d" + std::to_string(kRoundSeconds) +
                              "s " + Url() + " 2>&1";
  FILE* wrk = popen(command.c_str(), "r");
  if (wrk == nullptr) return -1;
  double rate = -1;
  char line[512];
  while (std::fgets(line, sizeof line, wrk) != nullptr) {
    std::sscanf(line, " Requests/sec: %lf", &rate);
  }
  return pclose(wrk) == 0 ? rate : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_WebRequestVsWrk(benchmark::State& state) {
  const int connections = static_cast<int>(state.range(0));
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      Shop().ClearRequests();
      const double our = WebRequestRate(connections);
      const double their = WrkRate(connections);
      if (our <= 0 || their <= 0) {
        state.SkipWithError(our <= 0 ? "unexpected answer"
                                     : "wrk failed (is the Debian package wrk installed?)");
        return;
      }
      ours.push_back(our);
      theirs.push_back(their);
      ratios.push_back(our / their);
    }
  }
  state.counters["webrequest_per_second"] = Median(ours);
  state.counters["wrk_per_second"] = Median(theirs);
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_WebRequestVsWrk)
    ->ArgName("connections")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
