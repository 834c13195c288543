// What a run does when a shop pushes back (429 or 503, with or without
// Retry-After, a verification page instead of the item) and how it goes
// through proxies: whole runs against the shop simulator on 127.0.0.1, with
// simulators of their own standing in for the proxies.

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "ShopRunFixture.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class ShopPushBack : public testing::ShopRunFixture {
 public:
  explicit ShopPushBack(const std::function<void(Settings&)>& adjust = {})
      : ShopRunFixture(false, adjust) {}
  ~ShopPushBack() override {
    ClickToStopIfRunning();
    SetClockForTesting(std::nullopt);
  }

  std::optional<BoardRow> Row(Shop shop, const std::string& id) {
    for (const BoardRow& row : Session().board.Rows())
      if (row.shop == shop && row.id == id) return row;
    return std::nullopt;
  }
  // The item's row once it is held (the board hears of a hold when a check
  // meets it), or its last state after a bounded wait.
  std::optional<BoardRow> HeldRow(Shop shop, const std::string& id) {
    std::optional<BoardRow> row;
    const auto until = Clock::now() + std::chrono::seconds(10);
    do {
      row = Row(shop, id);
      if (row && row->state == ItemState::kHeld) break;
      std::this_thread::sleep_for(milliseconds(10));
    } while (Clock::now() < until);
    return row;
  }
  bool NoLineContains(const std::string& part) {
    for (const std::string& line : LogMessages())
      if (line.find(part) != std::string::npos) return false;
    return true;
  }
};

TEST_F(ShopPushBack, RetryAfterHoldsOneShopWhileTheOtherGoesOn) {
  ASSERT_TRUE(started);
  Fault("/item.htm", ShopFaultKind::kHttpError, 429, {}, "2");
  Watch("41", "42");
  ASSERT_TRUE(WaitForLog("天猫商品页面要求暂缓（HTTP 429），暂停请求 2 秒"));
  // Requests already on their way when the hold began may still arrive.
  std::this_thread::sleep_for(milliseconds(200));
  const std::size_t tmallAsked = shop.RequestsTo("/item.htm").size();
  const std::size_t jdAsked = shop.RequestsTo("/stock").size();
  const std::optional<BoardRow> held = HeldRow(Shop::kTmall, "42");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->state, ItemState::kHeld);
  EXPECT_EQ(Utf8FromGbk(StateLabel(held->state)), "⏸ 暂停请求");
  std::this_thread::sleep_for(milliseconds(1000));
  EXPECT_EQ(shop.RequestsTo("/item.htm").size(), tmallAsked) << "nothing asked during the hold";
  EXPECT_GT(shop.RequestsTo("/stock").size(), jdAsked + 5) << "the JD items kept their workers";
  shop.ClearFaults();
  ASSERT_TRUE(WaitForLog("天猫商品页面暂停结束，恢复请求", 1, std::chrono::seconds(5)));
  EXPECT_EQ(CountLog("天猫商品页面要求暂缓"), 1u);
  EXPECT_TRUE(NoLineContains("请求失败")) << "a pause asked for is no failure";
}

TEST_F(ShopPushBack, RetryAfterAsAnHttpDateIsTakenAgainstTheClock) {
  ASSERT_TRUE(started);
  // The clock stands at a whole second, so the date three seconds on is
  // three seconds exactly.
  const std::time_t at = std::time(nullptr);
  SetClockForTesting(DateTime(std::chrono::seconds(at)));
  const std::time_t then = at + 3;
  std::tm parts{};
  gmtime_r(&then, &parts);
  char date[64];
  ASSERT_GT(std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &parts), 0u);
  Fault("/stock", ShopFaultKind::kHttpError, 503, {}, date);
  Watch("43", "");
  ASSERT_TRUE(WaitForLog("京东库存服务要求暂缓（HTTP 503），暂停请求 3 秒")) << date;
}

TEST_F(ShopPushBack, WithoutRetryAfterTheFirstHoldIsFiveSecondsSpread) {
  ASSERT_TRUE(started);
  Fault("/api/checkChat", ShopFaultKind::kHttpError, 503);
  Watch("44", "");
  ASSERT_TRUE(WaitForLog("京东客服接口要求暂缓（HTTP 503），暂停请求 "));
  const std::string line = LogStartingWith("京东客服接口要求暂缓")[0];
  EXPECT_TRUE(std::regex_search(line, std::regex("暂停请求 [456] 秒$"))) << line;
  EXPECT_TRUE(NoLineContains("京东客服接口请求失败"));
}

TEST_F(ShopPushBack, AVerificationPageInsteadOfTheItemIsAHold) {
  ASSERT_TRUE(started);
  struct Case {
    const char* path;
    const char* jd;
    const char* tmall;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"/45.html", "45", "", "京东商品页面要求暂缓（验证页面），暂停请求 "},
      {"/item.htm", "", "46", "天猫商品页面要求暂缓（验证页面），暂停请求 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Fault(c.path, ShopFaultKind::kVerificationPage, 200);
    Watch(c.jd, c.tmall);
    ASSERT_TRUE(WaitForLog(c.line));
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(CountLog(c.line), 1u);
    EXPECT_TRUE(NoLineContains("页面里没有商品")) << "not the item's failure";
    ASSERT_TRUE(ClickToStop());
    shop.ClearFaults();
  }
}

TEST_F(ShopPushBack, AStopEndsTheWaitForAHoldAtOnce) {
  ASSERT_TRUE(started);
  Fault("/item.htm", ShopFaultKind::kHttpError, 429, {}, "600");
  SetText(Control::编辑框4, "1");
  Watch("", "47");
  ASSERT_TRUE(WaitForLog("天猫商品页面要求暂缓（HTTP 429），暂停请求 10 分钟"));
  std::this_thread::sleep_for(milliseconds(100));
  const auto before = Clock::now();
  ASSERT_TRUE(ClickToStop());
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
  EXPECT_EQ(shop.RequestsTo("/item.htm").size(), 1u) << "one request, then the hold";
}

// Two proxies the test starts (simulators, which answer a proxied request
// with a report of it) and a third that is not there. Made before the run's
// fixture, whose settings name them.
struct LocalProxies {
  LocalProxies() {
    first.SetProxyCredentials("user", "secret");
    running = first.Start() && second.Start() && gone.Start();
    gonePort = gone.Port();
    gone.Stop();
  }
  [[nodiscard]] std::string Address(const ShopSimulator& proxy, bool login) const {
    return std::string("http://") + (login ? "user:secret@" : "") +
           "127.0.0.1:" + std::to_string(proxy.Port());
  }
  ShopSimulator first;
  ShopSimulator second;
  ShopSimulator gone;
  int gonePort = 0;
  bool running = false;
};

class ShopProxies : public LocalProxies, public ShopPushBack {
 public:
  ShopProxies()
      : ShopPushBack([this](Settings& s) {
          const std::string goneAddress =
              "http://user:secret@127.0.0.1:" + std::to_string(gonePort);
          s.pacing.tmall.proxies = {Address(first, true), Address(second, false), goneAddress};
          s.pacing.jd.proxies = {goneAddress};
        }) {}

  static std::size_t Proxied(const ShopSimulator& proxy) {
    std::size_t n = 0;
    for (const RecordedRequest& r : proxy.Requests()) n += r.proxied;
    return n;
  }
};

TEST_F(ShopProxies, GoInTurnAndOneThatIsNotThereIsSetAsideWithoutItsLogin) {
  ASSERT_TRUE(started);
  ASSERT_TRUE(running);
  Watch("", "48");
  const auto until = Clock::now() + std::chrono::seconds(20);
  while ((Proxied(first) < 4 || Proxied(second) < 4) && Clock::now() < until)
    std::this_thread::sleep_for(milliseconds(10));
  ASSERT_TRUE(ClickToStop());
  EXPECT_GE(Proxied(first), 4u);
  EXPECT_GE(Proxied(second), 4u);
  EXPECT_LE(std::max(Proxied(first), Proxied(second)) - std::min(Proxied(first), Proxied(second)),
            2u)
      << "in turn";
  EXPECT_TRUE(shop.RequestsTo("/item.htm").empty()) << "never past the proxies";
  for (const RecordedRequest& r : first.Requests())
    EXPECT_TRUE(r.HasHeader("Proxy-Authorization")) << "the login goes to its proxy";
  const std::string goneLine = "代理 http://127.0.0.1:" + std::to_string(gonePort) + " 连接失败（";
  EXPECT_EQ(CountLog(goneLine), 1u) << "set aside for a minute, said once";
  EXPECT_TRUE(NoLineContains("secret")) << "a login is never logged";
}

TEST_F(ShopProxies, WithEveryProxySetAsideTheShopWaitsAsInAHold) {
  ASSERT_TRUE(started);
  Watch("49", "");
  ASSERT_TRUE(WaitForLog("代理 http://127.0.0.1:"));
  const std::optional<BoardRow> row = HeldRow(Shop::kJd, "49");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->state, ItemState::kHeld);
  EXPECT_EQ(Utf8FromGbk(row->reason), "代理都已停用");
  EXPECT_EQ(CountLog("代理 http://127.0.0.1:"), 1u);
  EXPECT_TRUE(NoLineContains("secret"));
}

}  // namespace
}  // namespace veltrane
