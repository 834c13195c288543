// Many start/stop cycles of a monitoring run with 16 workers and the real
// probes against the shop simulator, the stop coming at every stage of a
// run: before the pool is up, while the first pass is handed out, with
// probes inside their requests, after a whole cycle. Meant for
// ThreadSanitizer. VELTRANE_STRESS_CYCLES sets the number of cycles
// (default 100; the long run uses 1000).
//
// Every wait is bounded: a cycle that does not end prints what it was
// waiting for and where the run stood, and the process aborts, because a
// deadlocked run cannot be torn down.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../monitor/MonitorFixture.h"
#include "ProcessStats.h"
#include "StressCount.h"
#include "http/TransportSettings.h"
#include "http/WebRequest.h"
#include "probes/Probes.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWorkers = 16;
constexpr auto kCycleLimit = std::chrono::seconds(30);

// The shop, and a count of the "无货" lines the window draws (the canvas
// keeps only the newest lines), both made before the window.
struct StressShop {
  StressShop() { started = shop.Start(); }
  Settings HostSettings() const {
    Settings s;
    s.jdItemHost = s.jdChatHost = s.jdStockHost = shop.BaseUrl();
    s.tmallMobileItemHost = s.tmallItemHost = s.pushServiceHost = shop.BaseUrl();
    return s;
  }
  HeadlessWindowSystem::CanvasPrinter CountWraps() const {
    return [count = wraps, line = SysText("无货")](const std::string& drawn) {
      if (drawn.ends_with(line)) ++*count;
    };
  }
  ShopSimulator shop;
  bool started = false;
  std::shared_ptr<std::atomic<std::size_t>> wraps = std::make_shared<std::atomic<std::size_t>>(0);
};

class StartStopStress : public StressShop, public testing::MonitorFixture {
 public:
  StartStopStress() : MonitorFixture(HostSettings(), StockProbeRoutines(), CountWraps()) {
    Session().transport.SetDefaultTimeoutSeconds(2);
  }

  [[noreturn]] void Abandon(long cycle, const char* waitingFor) {
    MonitorSession& g = Session();
    std::fprintf(stderr,
                 "cycle %ld: no %s within %lld s (caption %s, pool state %d, busy %d, queued %d, "
                 "pool threads %d, monitor done %d)\n",
                 cycle, waitingFor, static_cast<long long>(kCycleLimit.count()),
                 Utf8FromGbk(Caption()).c_str(), static_cast<int>(g.taskPool.GetState()),
                 g.taskPool.BusyCount(), g.taskPool.QueuedCount(), g.taskPool.ThreadCount(),
                 g.run.MonitorThreadDone() ? 1 : 0);
    std::fflush(stderr);
    std::abort();
  }

  // A click on the window's thread that must return within the cycle limit.
  void BoundedClick(long cycle) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    window.PostToWindowThread([this, done] {
      OnStartStopClicked(Session());
      *done = true;
    });
    const auto until = Clock::now() + kCycleLimit;
    while (!*done) {
      if (Clock::now() > until) Abandon(cycle, "return from the click handler");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  template <typename Condition>
  void WaitFor(long cycle, const char* what, Condition condition) {
    const auto until = Clock::now() + kCycleLimit;
    while (!condition()) {
      if (Clock::now() > until) Abandon(cycle, what);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(StartStopStress, EveryCycleEndsAtStartWithEveryWorkerGone) {
  ASSERT_TRUE(started);
  for (int i = 1; i <= 8; ++i) {
    JdItemState jd;
    jd.name = "压力测试" + std::to_string(i);
    shop.SetJdItem(std::to_string(100 + i), jd);
    TmallItemState tmall;
    tmall.title = "压力测试" + std::to_string(i);
    shop.SetTmallItem(std::to_string(200 + i), tmall);
  }
  SetText(Control::编辑框1, "101\r\n102\r\n103\r\n104\r\n105\r\n106\r\n107\r\n108");
  SetText(Control::编辑框2, "201\r\n202\r\n203\r\n204\r\n205\r\n206\r\n207\r\n208");
  SetText(Control::编辑框3, "0");
  SetText(Control::编辑框4, std::to_string(kWorkers).c_str());
  model.SetChecked(Control::选择框1, true);
  model.SetChecked(Control::选择框2, false);
  model.SetChecked(Control::选择框3, false);

  const long cycles = testing::StressCount("VELTRANE_STRESS_CYCLES", 100);
  // Once the shop has answered, its own threads are all there.
  ASSERT_FALSE(WebRequest(shop.BaseUrl() + "/echo").empty());
  const int threadsBefore = testing::ProcessThreadCount();
  MonitorSession& g = Session();
  const auto began = Clock::now();
  for (long cycle = 1; cycle <= cycles; ++cycle) {
    BoundedClick(cycle);
    ASSERT_EQ(Caption(), SysText("停止")) << "cycle " << cycle;
    // Where the stop lands: at once (the monitor may not have started the
    // pool yet), a moment later (workers starting, first pass), once the
    // probes are asking the shop, or after a whole cycle was handed out.
    const std::uint64_t requestsAtStart = shop.RequestCount();
    const std::size_t wrapsAtStart = *wraps;
    switch (cycle % 5) {
      case 0:
        break;
      case 1:
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        break;
      case 2:
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        break;
      case 3:
        WaitFor(cycle, "request from a probe",
                [&] { return shop.RequestCount() > requestsAtStart; });
        break;
      case 4:
        WaitFor(cycle, "whole cycle handed out", [&] { return *wraps > wrapsAtStart; });
        break;
    }
    BoundedClick(cycle);
    // A stop that finds the pool still starting leaves "正在停止" for the
    // next click, as a user would click again.
    WaitFor(cycle, "caption 开始", [&] {
      if (Caption() == SysText("开始")) return true;
      if (Caption() == SysText("正在停止")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (Caption() == SysText("正在停止")) BoundedClick(cycle);
      }
      return Caption() == SysText("开始");
    });
    // Once the caption reads "开始" no probe may run any more: the pool is
    // down (or brought down by the monitor before it hands anything out)
    // and the shop hears nothing more from this run.
    // Nor may the monitor log a pass after it: its thread is gone too.
    const std::uint64_t requestsAtStop = shop.RequestCount();
    ASSERT_TRUE(g.run.MonitorThreadDone()) << "cycle " << cycle << ": monitor still running";
    WaitFor(cycle, "pool with no thread", [&] {
      return g.taskPool.ThreadCount() == 0 && g.taskPool.GetState() == TaskPool::kStopped;
    });
    ASSERT_EQ(shop.RequestCount(), requestsAtStop)
        << "cycle " << cycle << ": probed after the stop";
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  std::printf("%ld start/stop cycles with %d workers in %.1f s\n", cycles, kWorkers, seconds);

  WaitFor(cycles, "process threads back to where they were",
          [&] { return testing::ProcessThreadCount() <= threadsBefore; });
  EXPECT_TRUE(Opened().empty()) << "nothing was in stock";
}

// A stop that comes straight after the start, before the monitor thread has
// started the pool, finds nothing to stop. The monitor thread must then hand
// nothing out and bring down the pool it starts; "开始" shows once it has,
// and no probe may run after.
class StopRightAfterStart : public testing::MonitorFixture {};

TEST_F(StopRightAfterStart, HandsNothingOutAndLeavesNoWorker) {
  SetText(Control::编辑框1, "11\r\n12");
  SetText(Control::编辑框2, "21");
  SetText(Control::编辑框4, "4");
  MonitorSession& g = Session();
  int stopsBeforeThePool = 0;
  for (int round = 1; round <= 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing::Recorder().Reset(true);
    // Both clicks in one go: the window's thread runs the stop right after
    // the start, before the new monitor thread gets far.
    TaskPool::State atStop = TaskPool::kStopped;
    OnWindowThread([&atStop, &g] {
      OnStartStopClicked(g);
      atStop = g.taskPool.GetState();
      OnStartStopClicked(g);
    });
    ASSERT_TRUE(WaitForCaption("开始"));
    if (atStop != TaskPool::kStopped) continue;  // an ordinary stop, not the case looked for
    ++stopsBeforeThePool;
    ASSERT_TRUE(g.run.MonitorThreadDone()) << "开始 while the monitor was still starting";
    EXPECT_EQ(g.taskPool.GetState(), TaskPool::kStopped);
    EXPECT_EQ(g.taskPool.ThreadCount(), 0);
    EXPECT_TRUE(testing::Recorder().Started().empty()) << "a task ran after the stop";
  }
  EXPECT_GT(stopsBeforeThePool, 0) << "the stop never came before the pool was up";
}

}  // namespace
}  // namespace veltrane
