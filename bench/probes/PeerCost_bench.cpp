// Veltrane against a small Python watcher (bench/peers/python_watcher.py)
// doing the same checks: CPU per check and private memory of each, as
// processes of their own against one shop simulator (shopsim_server, no
// latency), over plain HTTP and over TLS.
//
//   bench_PeerCost_bench
//
// Both watch one JD item in stock and one Tmall item with a quantity above
// the alert threshold, with 5 threads and no pause, for 15 s each, Veltrane
// first: `veltrane --headless` (hosts and, for TLS, CaFile from a settings
// file) and `python3 python_watcher.py` (--base, --cafile). Each program's
// CPU is user + system time from wait4 on that child alone, so neither the
// simulator nor this process counts. Its checks are counted the same way
// for both, at the simulator: the stock requests (the last request of a JD
// check) plus the Tmall item pages made while it ran. Its private memory is
// the largest Private_Dirty of /proc/PID/smaps_rollup over the last seconds
// of its run. Goals, reported and never enforced: Veltrane's CPU per check
// at most 0.2 of Python's (cpu_ratio), its private memory at most half
// (mem_ratio). docs/performance.md says what differs between the two.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "http/TransportSettings.h"
#include "http/WebRequest.h"
#include "testing/ChildProcess.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRun = std::chrono::seconds(15);
// Memory is read once a second from here to the end of a run: late enough
// that connections, caches and heaps have settled.
constexpr auto kFirstSample = std::chrono::seconds(11);
constexpr auto kSampleEvery = std::chrono::seconds(1);
// The simulator keeps only its latest 50,000 requests; read well before that
// many pile up, and the list stays short enough to cost it little.
constexpr auto kPollEvery = std::chrono::seconds(3);
constexpr const char* kThreads = "5";
constexpr const char* kInterval = "0";
constexpr const char* kJdItem = "100001";
constexpr const char* kTmallItem = "500001";
constexpr double kCpuGoal = 0.2;
constexpr double kMemoryGoal = 0.5;

#ifndef VELTRANE_SHOPSIM_SERVER
#define VELTRANE_SHOPSIM_SERVER "shopsim_server"
#endif
// Empty when the program is not built (no Qt, say): the benchmark skips.
#ifndef VELTRANE_PROGRAM
#define VELTRANE_PROGRAM ""
#endif
#ifndef VELTRANE_PEER_SCRIPT
#define VELTRANE_PEER_SCRIPT "bench/peers/python_watcher.py"
#endif

// Requests of the simulator's record counted by what they mean for a check.
struct RequestTally {
  std::uint64_t seen = 0;  // the highest sequence number counted
  long long jdStock = 0;
  long long tmallPages = 0;
  bool lost = false;  // records dropped before they were read
  [[nodiscard]] long long Checks() const { return jdStock + tmallPages; }
};

// shopsim_server on a free port, plain or TLS, with the two items both
// programs watch.
class Shop {
 public:
  explicit Shop(bool tls) : child_(Arguments(tls)) {
    const bool started = child_.ReadUntil(
        [](const std::string& out) {
          const auto at = out.find("test CA: ");
          return at != std::string::npos && out.find('\n', at) != std::string::npos;
        },
        std::chrono::seconds(20));
    if (!started) return;
    caFile_ = LineAfter("test CA: ");
    if (tls && !transport_.SetExtraCaFile(caFile_)) return;
    base_ = LineAfter("shopsim listening on ");
  }

  [[nodiscard]] const std::string& BaseUrl() const { return base_; }
  [[nodiscard]] const std::string& CaFile() const { return caFile_; }

  // Counts the requests recorded since the last call into `tally`; false
  // when the record could not be read.
  bool Poll(RequestTally& tally) {
    int status = 0;
    const std::string list =
        WebRequest(base_ + "/admin/requests", {.statusCode = &status, .transport = &transport_});
    if (status != 200) return false;
    std::uint64_t first = 0;
    std::uint64_t newest = tally.seen;
    std::size_t at = 0;
    while (at < list.size()) {
      std::size_t end = list.find('\n', at);
      if (end == std::string::npos) end = list.size();
      // "SEQUENCE METHOD TARGET"
      const std::string_view line(list.data() + at, end - at);
      at = end + 1;
      std::uint64_t sequence = 0;
      const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), sequence);
      if (error != std::errc()) continue;
      if (first == 0) first = sequence;
      if (sequence <= tally.seen) continue;
      newest = std::max(newest, sequence);
      const std::string_view request = line.substr(static_cast<std::size_t>(rest - line.data()));
      const std::size_t space = request.find(' ', 1);
      if (space == std::string_view::npos) continue;
      const std::string_view target = request.substr(space + 1);
      if (target.starts_with("/stock?")) ++tally.jdStock;
      if (target.starts_with("/item.htm?")) ++tally.tmallPages;
    }
    if (first > tally.seen + 1) tally.lost = true;
    tally.seen = newest;
    return true;
  }

 private:
  static std::vector<std::string> Arguments(bool tls) {
    std::vector<std::string> args = {VELTRANE_SHOPSIM_SERVER,
                                     "--port",
                                     "0",
                                     "--jd",
                                     std::string(kJdItem) + ":in",
                                     "--tmall",
                                     std::string(kTmallItem) + ":10"};
    if (tls) args.emplace_back("--tls");
    return args;
  }
  [[nodiscard]] std::string LineAfter(const std::string& marker) const {
    const std::string& out = child_.Output();
    const auto at = out.find(marker);
    if (at == std::string::npos) return {};
    const auto from = at + marker.size();
    return out.substr(from, out.find('\n', from) - from);
  }

  testing::ChildProcess child_;
  TransportSettings transport_;
  std::string base_;
  std::string caFile_;
};

// Private_Dirty of /proc/PID/smaps_rollup in kB; 0 when it cannot be read.
long PrivateDirtyKb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Private_Dirty:", 0) == 0) return std::stol(line.substr(14));
  }
  return 0;
}

struct Measured {
  double cpuMs = 0;
  double privateMb = 0;
  long long checks = 0;
  std::string problem;  // empty when every figure was taken
};

Measured Measure(Shop& shop, const std::vector<std::string>& args) {
  Measured measured;
  RequestTally tally;
  // What came before (the other program's last requests) is not counted.
  if (!shop.Poll(tally)) return {.problem = "the simulator's record could not be read"};
  tally = {.seen = tally.seen};
  // A proxy in the environment would put a third process between the two.
  testing::ChildProcess child(args,
                              {"no_proxy=127.0.0.1,localhost", "NO_PROXY=127.0.0.1,localhost"});
  if (!child.Started()) return {.problem = "cannot start " + args[0]};
  const auto start = Clock::now();
  auto nextSample = start + kFirstSample;
  auto nextPoll = start + kPollEvery;
  long privateKb = 0;
  bool polled = true;
  while (Clock::now() - start < kRun) {
    // Read on, or a program that logs every find would block on the pipe.
    (void)child.Read("", std::chrono::milliseconds(200));
    const auto now = Clock::now();
    if (now >= nextSample) {
      privateKb = std::max(privateKb, PrivateDirtyKb(child.Pid()));
      nextSample += kSampleEvery;
    }
    if (now >= nextPoll) {
      polled = shop.Poll(tally) && polled;
      nextPoll += kPollEvery;
    }
  }
  child.Signal(SIGTERM);
  rusage usage{};
  const int exitCode = child.Wait(std::chrono::seconds(10), &usage);
  polled = shop.Poll(tally) && polled;
  measured.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
  measured.privateMb = static_cast<double>(privateKb) / 1024;
  measured.checks = tally.Checks();
  const std::string& out = child.Output();
  const std::string tail = out.substr(out.size() - std::min<std::size_t>(out.size(), 300));
  if (!polled) measured.problem = "the simulator's record could not be read";
  if (tally.lost) measured.problem = "the simulator dropped records before they were read";
  if (privateKb == 0) measured.problem = args[0] + " ended early: " + tail;
  if (measured.checks == 0) measured.problem = args[0] + " made no check: " + tail;
  // Without a clean end its CPU time was never read.
  if (exitCode != 0)
    measured.problem =
        args[0] + " did not end cleanly on SIGTERM (" + std::to_string(exitCode) + "): " + tail;
  return measured;
}

std::string PythonPath() {
#ifdef VELTRANE_PYTHON3
  if (access(VELTRANE_PYTHON3, X_OK) == 0) return VELTRANE_PYTHON3;
#endif
  for (const char* path : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return {};
}

std::string GoalText(const char* name, double ratio, double goal) {
  char text[80];
  std::snprintf(text, sizeof text, "%s %.2f (goal <= %.1f, %s)", name, ratio, goal,
                ratio <= goal ? "met" : "missed");
  return text;
}

void BM_PeerCost(benchmark::State& state, bool tls) {
  if (std::string_view(VELTRANE_PROGRAM).empty()) {
    state.SkipWithError("built without the veltrane program");
    return;
  }
  const std::string python = PythonPath();
  if (python.empty()) {
    state.SkipWithError("python3 not found (scripts/bench installs it)");
    return;
  }
  Shop shop(tls);
  if (shop.BaseUrl().empty()) {
    state.SkipWithError("shopsim_server did not start");
    return;
  }
  char path[] = "/tmp/veltrane-peer-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    state.SkipWithError("no settings file");
    return;
  }
  close(fd);
  {
    std::ofstream settings(path);
    for (const char* key : {"JdItemHost", "JdChatHost", "JdStockHost", "TmallMobileItemHost",
                            "TmallItemHost", "PushServiceHost"})
      settings << key << " = \"" << shop.BaseUrl() << "\"\n";
    if (tls) settings << "CaFile = \"" << shop.CaFile() << "\"\n";
  }
  const std::vector<std::string> veltraneArgs = {
      VELTRANE_PROGRAM, "--headless", "--settings",     path,         "--threads", kThreads,
      "--interval",     kInterval,    "--jd",           kJdItem,      "--tmall",   kTmallItem,
      "--no-browser",   "--no-push",  "--alert-policy", "every-check"};
  std::vector<std::string> pythonArgs = {
      python,    VELTRANE_PEER_SCRIPT, "--base",    shop.BaseUrl(), "--jd",       kJdItem,
      "--tmall", kTmallItem,           "--threads", kThreads,       "--interval", kInterval};
  if (tls) {
    pythonArgs.emplace_back("--cafile");
    pythonArgs.push_back(shop.CaFile());
  }

  for (auto _ : state) {
    const Measured veltrane = Measure(shop, veltraneArgs);
    const Measured peer = veltrane.problem.empty() ? Measure(shop, pythonArgs) : Measured{};
    const std::string& problem = !veltrane.problem.empty() ? veltrane.problem : peer.problem;
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
    const double veltraneCpu = veltrane.cpuMs / static_cast<double>(veltrane.checks);
    const double peerCpu = peer.cpuMs / static_cast<double>(peer.checks);
    const double cpuRatio = veltraneCpu / peerCpu;
    const double memoryRatio = veltrane.privateMb / peer.privateMb;
    state.counters["veltrane_cpu_ms_per_check"] = veltraneCpu;
    state.counters["python_cpu_ms_per_check"] = peerCpu;
    state.counters["cpu_ratio"] = cpuRatio;
    state.counters["veltrane_private_mb"] = veltrane.privateMb;
    state.counters["python_private_mb"] = peer.privateMb;
    state.counters["mem_ratio"] = memoryRatio;
    state.counters["veltrane_checks"] = static_cast<double>(veltrane.checks);
    state.counters["python_checks"] = static_cast<double>(peer.checks);
    state.SetLabel(GoalText("cpu_ratio", cpuRatio, kCpuGoal) + ", " +
                   GoalText("mem_ratio", memoryRatio, kMemoryGoal));
  }
  unlink(path);
}
BENCHMARK_CAPTURE(BM_PeerCost, http, false)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_PeerCost, tls, true)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
