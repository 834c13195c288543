// A shop's pacer as the probes and the monitor thread meet it: the holds and
// their log lines, the token shared by every worker, the proxies in turn,
// with time stepped by the test.

#include "monitor/ShopPacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/MonitorRun.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using TimePoint = ShopPacer::TimePoint;
using Kind = ShopPacer::Permit::Kind;

const TimePoint kStart = TimePoint(std::chrono::hours(1000));

// A pacer of two services ("页面", "库存") on a clock the test steps, its
// lines kept as UTF-8.
class PacerTest : public ::testing::Test {
 public:
  ShopPacer Make(const ShopPacing& pacing = {}) {
    return ShopPacer(
        {SysText("页面"), SysText("库存")}, pacing,
        [this](const std::string& line) {
          std::lock_guard lock(mutex);
          lines.push_back(Utf8FromGbk(line));
        },
        [this] { return now.load(); });
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex);
    return lines;
  }
  static bool NoWait(std::chrono::nanoseconds) { return false; }

  std::atomic<TimePoint> now{kStart};
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST_F(PacerTest, RetryAfterHoldsTheServiceOnlyUntilThenWithALineAtEachEnd) {
  ShopPacer pacer = Make();
  EXPECT_EQ(pacer.Ask(1, NoWait).kind, Kind::kGo);
  pacer.Refused(1, seconds(7), SysText("HTTP 429"));
  ShopPacer::Permit held = pacer.Ask(1, NoWait);
  EXPECT_EQ(held.kind, Kind::kHeld);
  EXPECT_EQ(held.until, kStart + seconds(7));
  EXPECT_EQ(Utf8FromGbk(held.reason), "库存");
  EXPECT_EQ(pacer.Ask(0, NoWait).kind, Kind::kGo) << "the other service is not held";
  EXPECT_EQ(pacer.HeldUntil(), kStart + seconds(7)) << "but the shop's checks need both";
  EXPECT_EQ(Utf8FromGbk(pacer.HeldReason()), "库存");
  // Workers refused together, sent before the hold began: one hold, one line.
  pacer.Refused(1, std::nullopt, SysText("HTTP 429"));
  now = kStart + seconds(7);
  EXPECT_EQ(pacer.Ask(1, NoWait).kind, Kind::kGo);
  pacer.Finished(1);
  EXPECT_FALSE(pacer.HeldUntil());
  pacer.Answered(1);
  pacer.Answered(1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"库存要求暂缓（HTTP 429），暂停请求 7 秒",
                                               "库存暂停结束，恢复请求"}));
}

TEST_F(PacerTest, AfterAHoldOneProbeGoesAtATimeUntilAGoodAnswer) {
  ShopPacer pacer = Make();
  pacer.Refused(0, seconds(5), SysText("HTTP 429"));
  now = kStart + seconds(5);
  EXPECT_EQ(pacer.Ask(0, NoWait).kind, Kind::kGo) << "the probe";
  EXPECT_EQ(pacer.Ask(0, NoWait).kind, Kind::kHeld) << "the others wait for its answer";
  EXPECT_TRUE(pacer.HeldUntil());
  EXPECT_EQ(pacer.Ask(1, NoWait).kind, Kind::kGo) << "another service is not held";
  pacer.Finished(0);
  EXPECT_EQ(pacer.Ask(0, NoWait).kind, Kind::kGo) << "an answer that was not good: a new probe";
  pacer.Finished(0);
  pacer.Answered(0);
  EXPECT_EQ(pacer.Ask(0, NoWait).kind, Kind::kGo);
  EXPECT_EQ(pacer.Ask(0, NoWait).kind, Kind::kGo) << "answered well: no probe any more";
  EXPECT_FALSE(pacer.HeldUntil());
}

TEST_F(PacerTest, WithoutRetryAfterTheBackoffDoublesUntilAGoodAnswerAndRetryAfterIsCapped) {
  ShopPacer pacer = Make();
  // 5 s, 10 s, 20 s, each spread by up to a fifth either way.
  const std::vector<std::pair<int, int>> bounds = {{4, 6}, {8, 12}, {16, 24}};
  for (const auto& [least, most] : bounds) {
    pacer.Refused(0, std::nullopt, SysText("HTTP 503"));
    const auto until = pacer.HeldUntil();
    ASSERT_TRUE(until);
    EXPECT_GE(*until - now.load(), seconds(least));
    EXPECT_LE(*until - now.load(), seconds(most));
    now = *until;
  }
  pacer.Answered(0);
  pacer.Refused(0, std::nullopt, SysText("HTTP 503"));
  ASSERT_TRUE(pacer.HeldUntil());
  EXPECT_LE(*pacer.HeldUntil() - now.load(), seconds(6)) << "a good answer starts again at 5 s";
  now = *pacer.HeldUntil();
  pacer.Refused(0, std::chrono::hours(5), SysText("HTTP 429"));
  EXPECT_EQ(pacer.HeldUntil(), now.load() + std::chrono::minutes(30));
  EXPECT_EQ(Lines().back(), "页面要求暂缓（HTTP 429），暂停请求 30 分钟");
}

TEST_F(PacerTest, EveryWorkerWaitsForItsOwnTokenOfTheSharedRate) {
  ShopPacing pacing;
  pacing.maxRequestsPerSecond = 10;
  ShopPacer pacer = Make(pacing);
  // Four workers ask 25 times each at one instant: a full bucket of ten
  // goes at once, and every later request gets a slot of its own, 100 ms
  // after the one before, whichever worker asked.
  std::mutex waitsMutex;
  std::vector<milliseconds> waits;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        const ShopPacer::Permit permit = pacer.Ask(0, [&](std::chrono::nanoseconds length) {
          std::lock_guard lock(waitsMutex);
          waits.push_back(std::chrono::duration_cast<milliseconds>(length));
          return false;
        });
        EXPECT_EQ(permit.kind, Kind::kGo);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::sort(waits.begin(), waits.end());
  ASSERT_EQ(waits.size(), 90u) << "the first ten waited for nothing";
  for (std::size_t i = 0; i < waits.size(); ++i)
    EXPECT_EQ(waits[i], milliseconds(100 * (i + 1))) << i;
}

TEST_F(PacerTest, AStopDuringTheWaitForATokenSendsNothing) {
  ShopPacing pacing;
  pacing.maxRequestsPerSecond = 1;
  ShopPacer pacer = Make(pacing);
  EXPECT_EQ(pacer.Ask(0, NoWait).kind, Kind::kGo);
  EXPECT_EQ(pacer.Ask(0, [](std::chrono::nanoseconds) { return true; }).kind, Kind::kStopped);
}

TEST_F(PacerTest, ProxiesGoInTurnAndOneThatFailsIsSetAsideNamedWithoutItsLogin) {
  ShopPacing pacing;
  pacing.proxies = {"http://user:secret@127.0.0.1:1", "socks5h://127.0.0.1:2"};
  ShopPacer pacer = Make(pacing);
  EXPECT_EQ(pacer.Ask(0, NoWait).proxy, pacing.proxies[0]);
  EXPECT_EQ(pacer.Ask(1, NoWait).proxy, pacing.proxies[1]) << "in turn, whatever the service";
  EXPECT_EQ(pacer.Ask(0, NoWait).proxy, pacing.proxies[0]);
  EXPECT_FALSE(pacer.ProxyFailed(pacing.proxies[0], SysText("连接失败"))) << "one is left";
  EXPECT_FALSE(pacer.ProxyFailed(pacing.proxies[0], SysText("连接失败")));
  EXPECT_EQ(pacer.Ask(0, NoWait).proxy, pacing.proxies[1]);
  EXPECT_EQ(pacer.Ask(0, NoWait).proxy, pacing.proxies[1]);
  EXPECT_FALSE(pacer.HeldUntil());
  now = kStart + seconds(10);
  EXPECT_TRUE(pacer.ProxyFailed(pacing.proxies[1], SysText("超时"))) << "none is left";
  EXPECT_EQ(Utf8FromGbk(pacer.HeldReason()), "代理都已停用");
  const ShopPacer::Permit none = pacer.Ask(0, NoWait);
  EXPECT_EQ(none.kind, Kind::kHeld) << "every proxy is set aside: the shop waits";
  EXPECT_EQ(Utf8FromGbk(none.reason), "代理都已停用");
  EXPECT_EQ(pacer.HeldUntil(), kStart + seconds(60));
  now = kStart + seconds(60);
  EXPECT_EQ(pacer.Ask(0, NoWait).proxy, pacing.proxies[0]) << "back after its minute";
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "代理 http://127.0.0.1:1 连接失败（连接失败），停用一分钟",
                         "代理 socks5h://127.0.0.1:2 连接失败（超时），停用一分钟",
                     }));
}

TEST_F(PacerTest, ALoginThatCannotBeToldFromTheHostIsNeverShown) {
  ShopPacing pacing;
  pacing.proxies = {"http://user:pa/ss@127.0.0.1:1"};
  ShopPacer pacer = Make(pacing);
  pacer.ProxyFailed(pacing.proxies[0], SysText("连接失败"));
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(Lines()[0], "代理 第 1 个 连接失败（连接失败），停用一分钟");
}

TEST(HoldLengthText, SaysSecondsAndMinutes) {
  const std::vector<std::pair<milliseconds, std::string>> cases = {
      {milliseconds(0), "0 秒"},
      {milliseconds(4001), "5 秒"},
      {milliseconds(59000), "59 秒"},
      {milliseconds(60000), "1 分钟"},
      {milliseconds(150000), "2 分 30 秒"},
      {milliseconds(1800000), "30 分钟"},
  };
  for (const auto& [length, text] : cases) EXPECT_EQ(Utf8FromGbk(HoldLengthText(length)), text);
}

TEST(JitteredPause, SpreadsByUpToTheShareEitherWay) {
  struct Case {
    std::int64_t ms, percent;
    double random;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {1000, 0, 0.0, 1000},  {1000, 20, 0.5, 1000}, {1000, 20, 0.0, 800},
      {1000, 20, 1.0, 1200}, {1000, 100, 0.0, 0},   {0, 50, 1.0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JitteredPauseMs(c.ms, c.percent, c.random), c.expected)
        << c.ms << " ms " << c.percent << " % at " << c.random;
}

}  // namespace
}  // namespace veltrane
