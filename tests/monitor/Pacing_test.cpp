// The pieces a shop's pacing is made of: the hold after a push-back, the
// token bucket and the proxy rotation, each with time stepped by the test.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "monitor/ProxyPool.h"
#include "monitor/ServiceHold.h"
#include "monitor/TokenBucket.h"

namespace veltrane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using TimePoint = std::chrono::steady_clock::time_point;

const TimePoint kStart = TimePoint(std::chrono::hours(1000));

TEST(ServiceHold, RetryAfterIsKeptToAndCapped) {
  ServiceHold hold;
  EXPECT_FALSE(hold.HeldUntil(kStart));
  EXPECT_EQ(hold.Refused(seconds(7), kStart, 0.5), milliseconds(7000));
  EXPECT_EQ(hold.HeldUntil(kStart + seconds(6)), kStart + seconds(7));
  EXPECT_FALSE(hold.HeldUntil(kStart + seconds(7)));
  EXPECT_EQ(hold.Refused(std::chrono::hours(5), kStart, 0.5), milliseconds(30 * 60 * 1000))
      << "capped at 30 minutes";
  EXPECT_TRUE(hold.Answered()) << "it had been held";
  EXPECT_FALSE(hold.Answered()) << "and is no more";
}

TEST(ServiceHold, WithoutRetryAfterTheWaitDoublesWithJitterAndStartsAgain) {
  ServiceHold hold;
  struct Step {
    double random;
    milliseconds length;
  };
  // 5 s doubling to 5 minutes, each spread by -20 % .. +20 %.
  const std::vector<Step> steps = {
      {0.5, milliseconds(5000)},   {0.5, milliseconds(10000)},  {0.0, milliseconds(16000)},
      {1.0, milliseconds(48000)},  {0.5, milliseconds(80000)},  {0.5, milliseconds(160000)},
      {0.5, milliseconds(300000)}, {1.0, milliseconds(300000)}, {0.0, milliseconds(240000)},
  };
  for (const Step& step : steps)
    EXPECT_EQ(hold.Refused(std::nullopt, kStart, step.random), step.length);
  for (int i = 0; i < 100; ++i) (void)hold.Refused(std::nullopt, kStart, 0.5);
  EXPECT_EQ(hold.Refused(std::nullopt, kStart, 0.5), milliseconds(300000)) << "no overflow";
  EXPECT_TRUE(hold.Answered());
  EXPECT_EQ(hold.Refused(std::nullopt, kStart, 0.5), milliseconds(5000)) << "a good answer resets";
  // A shorter hold never cuts one already in force.
  ServiceHold longer;
  (void)longer.Refused(seconds(60), kStart, 0.5);
  (void)longer.Refused(seconds(1), kStart + seconds(1), 0.5);
  EXPECT_EQ(longer.HeldUntil(kStart + seconds(2)), kStart + seconds(60));
}

TEST(TokenBucket, SeveralWorkersGetAtMostTheRate) {
  struct Case {
    const char* name;
    double rate;
    int requests;
    milliseconds lastWait;  // of the last of `requests` reserved at once
  };
  const std::vector<Case> cases = {
      {"no limit", 0, 100, milliseconds(0)},
      {"five a second: a full bucket of five, then 200 ms apart", 5, 10, milliseconds(1000)},
      {"one a second", 1, 3, milliseconds(2000)},
      {"half a request a second", 0.5, 2, milliseconds(2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenBucket bucket(c.rate);
    std::chrono::nanoseconds wait{};
    for (int i = 0; i < c.requests; ++i) wait = bucket.Reserve(kStart);
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(wait), c.lastWait);
  }
  // Over a long stretch, requests that come as fast as they can go get the
  // rate and no more.
  TokenBucket bucket(10);
  TimePoint now = kStart;
  int sent = 0;
  while (now < kStart + seconds(60)) {
    now += bucket.Reserve(now);
    ++sent;
  }
  EXPECT_NEAR(sent, 10 * 60 + 10, 2);
}

TEST(ProxyPool, TurnsSetsAsideAndNamesWithoutTheLogin) {
  ProxyPool none({});
  EXPECT_TRUE(none.Empty());
  ProxyPool pool({"http://a:1", "socks5://b:2"});
  EXPECT_EQ(pool.Next(kStart), "http://a:1");
  EXPECT_EQ(pool.Next(kStart), "socks5://b:2");
  EXPECT_EQ(pool.Next(kStart), "http://a:1");
  EXPECT_TRUE(pool.SetAside("http://a:1", kStart));
  EXPECT_FALSE(pool.SetAside("http://a:1", kStart + seconds(1))) << "said once";
  EXPECT_EQ(pool.Next(kStart + seconds(2)), "socks5://b:2");
  EXPECT_EQ(pool.Next(kStart + seconds(2)), "socks5://b:2");
  EXPECT_TRUE(pool.SetAside("socks5://b:2", kStart + seconds(3)));
  TimePoint back{};
  EXPECT_EQ(pool.Next(kStart + seconds(4), &back), std::nullopt) << "every one is set aside";
  EXPECT_EQ(back, kStart + seconds(61));
  EXPECT_EQ(pool.Next(kStart + seconds(61)), "http://a:1") << "back after its minute";
  for (const auto& [address, shown] : std::vector<std::pair<std::string, std::string>>{
           {"http://user:secret@proxy.example:8080", "http://proxy.example:8080"},
           {"socks5://u:p@ss@10.0.0.1:1080", "socks5://10.0.0.1:1080"},
           {"http://proxy.example:8080", "http://proxy.example:8080"},
           {"http://proxy.example:8080/x@y", "http://proxy.example:8080/x@y"},
       })
    EXPECT_EQ(ProxyForLog(address), shown) << address;
}

}  // namespace
}  // namespace veltrane
