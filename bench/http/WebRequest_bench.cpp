// Request rate of WebRequest against the shop simulator on loopback, next to
// wrk's rate on the same endpoint with the same number of connections, in one
// run. The simulator runs in this process; wrk runs as a child process.
//
//   bench_WebRequest_bench                      both, then the ratio table
//   bench_WebRequest_bench --benchmark_filter=WebRequest   WebRequest only
//
// WebRequest's rate depends on reusing one connection per thread; a fresh
// connection per request would roughly halve it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "http/WebRequest.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

constexpr const char* kPath = "/bytes";  // 2048 bytes of text
constexpr size_t kBodyBytes = 2048;
constexpr int kWrkSeconds = 4;

ShopSimulator& Shop() {
  static const std::unique_ptr<ShopSimulator> shop = [] {
    auto started = std::make_unique<ShopSimulator>();
    if (!started->Start()) std::fprintf(stderr, "shop simulator did not start\n");
    return started;
  }();
  return *shop;
}

void BM_WebRequestGet2KB(benchmark::State& state) {
  const std::string url = Shop().BaseUrl() + kPath;
  if (state.thread_index() == 0) Shop().ClearRequests();
  for (auto _ : state) {
    int status = 0;
    std::string body = WebRequest(url, {.statusCode = &status});
    if (status != 200 || body.size() != kBodyBytes) {
      state.SkipWithError("unexpected answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WebRequestGet2KB)->Threads(1)->Threads(4)->UseRealTime()->MinTime(3.0);

// wrk's rate on the same endpoint with the given number of connections; wrk
// gets one thread per connection up to the two cores of the machine.
void BM_WrkGet2KB(benchmark::State& state) {
  const int connections = static_cast<int>(state.range(0));
  const int threads = connections < 2 ? connections : 2;
  const std::string command = "wrk -t" + std::to_string(threads) + " -c" +
                              std::to_string(connections) + " -d" + std::to_string(kWrkSeconds) +
                              "s " + Shop().BaseUrl() + kPath + " 2>&1";
  Shop().ClearRequests();
  double rate = 0;
  for (auto _ : state) {
    FILE* wrk = popen(command.c_str(), "r");
    if (wrk == nullptr) {
      state.SkipWithError("wrk did not start");
      return;
    }
    char line[512];
    while (std::fgets(line, sizeof line, wrk) != nullptr) {
      std::sscanf(line, " Requests/sec: %lf", &rate);
    }
    if (pclose(wrk) != 0 || rate <= 0) {
      state.SkipWithError("wrk failed (is the Debian package wrk installed?)");
      return;
    }
  }
  state.counters["items_per_second"] = rate;
}
BENCHMARK(BM_WrkGet2KB)->Arg(1)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Prints the usual table, then WebRequest's rate over wrk's for each number of
// threads (connections).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto rate = run.counters.find("items_per_second");
      if (run.error_occurred || rate == run.counters.end()) continue;
      const std::string name = run.benchmark_name();
      if (name.starts_with("BM_WebRequestGet2KB")) {
        webRequest_[static_cast<int>(run.threads)] = rate->second.value;
      } else if (name.starts_with("BM_WrkGet2KB/")) {
        wrk_[std::stoi(name.substr(sizeof("BM_WrkGet2KB/") - 1))] = rate->second.value;
      }
    }
  }
  void PrintRatios() const {
    for (const auto& [threads, rate] : webRequest_) {
      auto other = wrk_.find(threads);
      if (other == wrk_.end()) continue;
      std::printf("%d connection(s): WebRequest %.0f/s, wrk %.0f/s, ratio %.2f\n", threads, rate,
                  other->second, rate / other->second);
    }
  }

 private:
  std::map<int, double> webRequest_;
  std::map<int, double> wrk_;
};

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  veltrane::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
