// Pushes in a whole run against the shop simulator: a channel that never
// answers holds up neither the checks nor the other channels, and a stop
// neither waits for such a channel nor throws away the push of a find made
// before it. The bounds are generous: they tell a hand-over apart from a
// wait for a phase time-out (15 s), not a fast machine from a slow one.

#include <gtest/gtest.h>

#include "ShopRunFixture.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = PushChannel::Kind;
using namespace std::chrono_literals;

long long Ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Two channels before any run: the first never answers, the second is the
// one the test watches. The grace is short, so that the end of a test does
// not wait long for the silent one.
class PushDelivery : public testing::ShopRunFixture {
 public:
  explicit PushDelivery(const std::string& watchedPath = "/hook/fast")
      : ShopRunFixture(false, [this, watchedPath](Settings& s) {
          PushChannel silent;
          silent.kind = Kind::kDingTalk;
          silent.url = shop.BaseUrl() + "/hook/silent";
          PushChannel watched;
          watched.kind = Kind::kWebhook;
          watched.url = shop.BaseUrl() + watchedPath;
          s.pushChannels = {silent, watched};
          s.pushGraceSeconds = 1;
        }) {
    ShopFault hang;
    hang.kind = ShopFaultKind::kHang;
    shop.SetFault({"/hook/silent", ""}, hang);
    JdItemState found;
    found.name = "推送商品";
    found.inStock = true;
    shop.SetJdItem("51", found);
    JdItemState other;
    other.name = "其他商品";
    shop.SetJdItem("52", other);
    model.SetChecked(Control::选择框3, true);
    SetText(Control::编辑框4, "1");
  }

  std::size_t StockChecksOf(const std::string& id) {
    std::size_t n = 0;
    for (const RecordedRequest& r : shop.RequestsTo("/stock"))
      n += r.query.rfind("skuId=" + id + "&", 0) == 0;
    return n;
  }
  // Polls the log and the channel together: when each was first seen.
  struct Seen {
    std::optional<Clock::time_point> find;
    std::optional<Clock::time_point> push;
  };
  Seen WatchFindAndPush(const std::string& path, Clock::duration limit) {
    Seen seen;
    const auto until = Clock::now() + limit;
    while ((!seen.find || !seen.push) && Clock::now() < until) {
      const bool found = CountLog("京东：") > 0;
      const bool pushed = !shop.RequestsTo(path).empty();
      const auto now = Clock::now();
      if (found && !seen.find) seen.find = now;
      if (pushed && !seen.push) seen.push = now;
      std::this_thread::sleep_for(1ms);
    }
    return seen;
  }
};

// A silent channel first, a fast one after it: the fast one gets the alert
// at once, and the other item is checked at the pause the user set.
TEST_F(PushDelivery, ASilentChannelHoldsUpNeitherTheOthersNorTheChecks) {
  ASSERT_TRUE(started);
  SetText(Control::编辑框3, "100");
  Watch("51\r\n52", "");
  const Seen seen = WatchFindAndPush("/hook/fast", 10s);
  ASSERT_TRUE(seen.find) << "the item was not found";
  ASSERT_TRUE(seen.push) << "the fast channel did not get the alert within 10 s of the find";
  const long long delay = Ms(*seen.push - *seen.find);
  std::printf("fast channel: the alert arrived %lld ms after the find\n", delay);
  EXPECT_LT(delay, 500) << "the fast channel waited for the silent one";

  const std::size_t before = StockChecksOf("52");
  std::this_thread::sleep_for(1500ms);
  const std::size_t checks = StockChecksOf("52") - before;
  std::printf("the other item: %zu checks in 1.5 s at a 100 ms pause\n", checks);
  EXPECT_GE(checks, 4u) << "the checks waited for the silent channel";
}

class PushAcrossAStop : public PushDelivery {
 public:
  PushAcrossAStop() : PushDelivery("/hook/late") {
    ShopFault late;
    late.delay = 2000ms;
    shop.SetFault({"/hook/late", ""}, late);
  }
};

// The button comes back to 开始 as soon as the checks have stopped, whoever
// stopped them, and the push of the find made before the stop still reaches
// the channel that answers after 2 s.
TEST_F(PushAcrossAStop, TheButtonNeverWaitsForAChannelAndTheFindIsStillPushed) {
  ASSERT_TRUE(started);
  struct Case {
    const char* name;
    bool browser;  // the alert's own stop; else the user's
  };
  for (const Case& c : {Case{"the user's stop", false}, Case{"an alert's own stop", true}}) {
    SCOPED_TRACE(c.name);
    shop.ClearRequests();
    const std::size_t findsBefore = CountLog("京东：");
    const std::size_t failuresBefore = CountLog("Webhook推送失败");
    const std::uint64_t deliveredBefore = Session().outbox.Delivered();
    // Each case a minute after the last, so that the push limit lets it go.
    SetClockForTesting(Now() + 2min);
    model.SetChecked(Control::选择框1, c.browser);
    SetText(Control::编辑框3, "60000");
    Watch("51", "");
    ASSERT_TRUE(WaitForLog("京东：", findsBefore + 1));
    // The alert's stop begins with the find; the user's once the push is on
    // its way.
    Clock::time_point stopStart = Clock::now();
    if (!c.browser) {
      ASSERT_TRUE(WaitForRequests("/hook/late", 1, 5s)) << "the late channel never got the push";
      stopStart = Clock::now();
      Click();
    }
    ASSERT_TRUE(WaitForCaption("开始", 30s));
    const long long stopTook = Ms(Clock::now() - stopStart);
    ASSERT_TRUE(WaitForRequests("/hook/late", 1, 5s)) << "the late channel never got the push";
    std::printf("%s: the button showed 开始 %lld ms after the stop\n", c.name, stopTook);
    EXPECT_LT(stopTook, 700) << "the stop waited for a channel";

    const auto until = Clock::now() + 6s;
    while (Session().outbox.Delivered() == deliveredBefore && Clock::now() < until)
      std::this_thread::sleep_for(5ms);
    std::printf("%s: the late channel's answer came %lld ms after the stop\n", c.name,
                Ms(Clock::now() - stopStart));
    EXPECT_EQ(Session().outbox.Delivered(), deliveredBefore + 1)
        << "the push of the find made before the stop was not delivered";
    EXPECT_EQ(CountLog("Webhook推送失败"), failuresBefore);
  }
  SetClockForTesting(std::nullopt);
}

}  // namespace
}  // namespace veltrane
