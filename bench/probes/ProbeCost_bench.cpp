// What one check costs this side of the network: CPU time per JD and per
// Tmall check, and the memory of the running program. The shop simulator
// runs as a process of its own (shopsim_server, no latency), so only our
// side is counted.
//
//   bench_ProbeCost_bench
//
// BM_JdCheck and BM_TmallCheck run ProbeJdItem and ProbeTmallItem back to
// back on the benchmark's thread over 7 items each (out of stock, so no
// alert); CPU is the whole process's, and its column in microseconds per
// check is milliseconds per 1,000 checks. Goals: under 1 ms per JD check
// and under 2 ms per Tmall check. BM_ProgramMemory runs the real program,
// `veltrane --headless --threads 5 --interval 0`, on the same 14 items for
// 15 s and reads its /proc status: rss_mb at the end, hwm_mb its peak
// (goal: under 40 MB), and its own CPU per check from wait4.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "ProbeHarness.h"
#include "probes/JdProbe.h"
#include "probes/TmallProbe.h"
#include "testing/ChildProcess.h"

namespace veltrane {
namespace {

constexpr int kItemsPerShop = 7;
constexpr int kChecks = 1000;
constexpr int kFirstJdId = 100001;
constexpr int kFirstTmallId = 500001;
constexpr auto kProgramRun = std::chrono::seconds(15);

#ifndef VELTRANE_SHOPSIM_SERVER
#define VELTRANE_SHOPSIM_SERVER "shopsim_server"
#endif

// shopsim_server on a free port for the whole benchmark run.
class ShopProcess {
 public:
  ShopProcess() : child_({VELTRANE_SHOPSIM_SERVER, "--port", "0"}) {
    const std::string marker = "shopsim listening on ";
    if (!child_.Read("\n", std::chrono::seconds(20))) return;
    const std::string& out = child_.Output();
    const auto at = out.find(marker);
    if (at == std::string::npos) return;
    base_ = out.substr(at + marker.size(), out.find('\n', at) - at - marker.size());
  }
  [[nodiscard]] const std::string& BaseUrl() const { return base_; }

 private:
  testing::ChildProcess child_;
  std::string base_;
};

ShopProcess& Shop() {
  static ShopProcess shop;
  return shop;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

std::vector<std::string> Ids(int first) {
  std::vector<std::string> ids;
  for (int i = 0; i < kItemsPerShop; ++i) ids.push_back(std::to_string(first + i));
  return ids;
}

template <CheckResult (*Probe)(MonitorSession&, int, std::uint64_t)>
void RunChecks(benchmark::State& state) {
  if (Shop().BaseUrl().empty()) {
    state.SkipWithError("shopsim_server did not start");
    return;
  }
  bench::ProbeHarness harness(Shop().BaseUrl());
  harness.OnWindowThread([] {});  // the region table is filled by then
  MonitorSession& g = harness.Session();
  g.jdItems = Ids(kFirstJdId);
  g.tmallItems = Ids(kFirstTmallId);
  g.regionIndex = 1;
  // One round first, so connections and converters exist as in a long run.
  for (int i = 1; i <= kItemsPerShop; ++i) (void)Probe(g, i, g.run.BeginCheck());
  int next = 0;
  for (auto _ : state) (void)Probe(g, 1 + next++ % kItemsPerShop, g.run.BeginCheck());
  state.counters["peak_rss_mb"] = PeakRssMb();
}

void BM_JdCheck(benchmark::State& state) { RunChecks<&ProbeJdItem>(state); }
BENCHMARK(BM_JdCheck)->Iterations(kChecks)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_TmallCheck(benchmark::State& state) { RunChecks<&ProbeTmallItem>(state); }
BENCHMARK(BM_TmallCheck)
    ->Iterations(kChecks)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

#ifdef VELTRANE_PROGRAM
std::string CommaList(int first) {
  std::string list;
  for (const std::string& id : Ids(first)) list += (list.empty() ? "" : ",") + id;
  return list;
}

void BM_ProgramMemory(benchmark::State& state) {
  if (Shop().BaseUrl().empty()) {
    state.SkipWithError("shopsim_server did not start");
    return;
  }
  char path[] = "/tmp/veltrane-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    state.SkipWithError("no settings file");
    return;
  }
  close(fd);
  {
    const std::string base = Shop().BaseUrl();
    std::ofstream settings(path);
    for (const char* key : {"JdItemHost", "JdChatHost", "JdStockHost", "TmallMobileItemHost",
                            "TmallItemHost", "PushServiceHost"})
      settings << key << " = \"" << base << "\"\n";
  }
  for (auto _ : state) {
    testing::ChildProcess program({VELTRANE_PROGRAM, "--headless", "--settings", path, "--threads",
                                   "5", "--interval", "0", "--jd", CommaList(kFirstJdId), "--tmall",
                                   CommaList(kFirstTmallId)});
    const auto until = std::chrono::steady_clock::now() + kProgramRun;
    while (std::chrono::steady_clock::now() < until)
      (void)program.Read("", std::chrono::milliseconds(200));
    const long rssKb = program.StatusKb("VmRSS");
    const long hwmKb = program.StatusKb("VmHWM");
    const rusage usage = program.End(SIGTERM);
    // The run logs "无货" each time the hand-outs wrap around the 14 items.
    std::size_t cycles = 0;
    for (auto at = program.Output().find("无货"); at != std::string::npos;
         at = program.Output().find("无货", at + 1))
      ++cycles;
    const double checks = static_cast<double>(cycles) * 2 * kItemsPerShop;
    const double cpuMs =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    state.counters["rss_mb"] = static_cast<double>(rssKb) / 1024;
    state.counters["hwm_mb"] = static_cast<double>(hwmKb) / 1024;
    state.counters["checks"] = checks;
    state.counters["cpu_ms_per_check"] = checks > 0 ? cpuMs / checks : 0;
  }
  unlink(path);
}
BENCHMARK(BM_ProgramMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
#endif

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
