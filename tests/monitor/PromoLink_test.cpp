#include <gtest/gtest.h>

#include "MonitorFixture.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

// The simulator must be up before the window is made: the lookup runs in the
// created event.
struct RunningShop {
  RunningShop() {
    shop.SetPromoLink(kLink);
    started = shop.Start();
  }
  static constexpr const char* kLink = "https://union.example/promo?id=1";
  ShopSimulator shop;
  bool started = false;
};

Settings LookupAt(const std::string& address) {
  Settings settings;
  settings.promoLookupAddress = address;
  settings.promoAccountPin = "pin0123456789abc";
  settings.promoLoginTicket = "ticket-_0123";
  return settings;
}

class PromoLinkTest : public RunningShop, public testing::MonitorFixture {
 protected:
  explicit PromoLinkTest(const char* path = "/promo")
      : RunningShop(), MonitorFixture(LookupAt(shop.BaseUrl() + path)) {}
};

// The lookup runs on a thread of its own; the tests wait for it to end.
void WaitForTheLookup(MonitorSession& g) {
  if (g.promoThread.joinable()) g.promoThread.join();
}

TEST_F(PromoLinkTest, OpensTheLinkOnceWithTheAppIdentity) {
  ASSERT_TRUE(started);
  ASSERT_TRUE(window.WaitIdle());
  WaitForTheLookup(Session());
  auto requests = shop.RequestsTo("/promo");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("User-Agent"), "jxj/3.5.22");
  EXPECT_EQ(requests[0].Header("Cookie"),
            "client_type=android;app_id=161;login_mode=2;jxjpin=pin0123456789abc;"
            "tgt=ticket-_0123;qwd_chn=99;qwd_schn=1");
  EXPECT_EQ(Opened(), std::vector<std::string>{kLink});
}

class PromoLinkAnswers : public RunningShop, public ::testing::Test {};

TEST_F(PromoLinkAnswers, NoUsableAnswerOpensNothingAndTheWindowWorks) {
  ASSERT_TRUE(started);
  struct Case {
    const char* name;
    std::string body;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"empty list", R"({"skuInfos":[]})", "/promo"},
      {"not JSON", "<html>busy</html>", "/promo"},
      {"a link to a local file", R"({"skuInfos":[{"unionUrl":"file:///etc/passwd"}]})", "/promo"},
      {"no answer at all", "", "/fault/reset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop.SetPromoBody(c.body);
    struct Fixture : testing::MonitorFixture {
      explicit Fixture(Settings s) : MonitorFixture(std::move(s)) {}
      void TestBody() override {}
    } fixture(LookupAt(shop.BaseUrl() + c.path));
    ASSERT_TRUE(fixture.window.WaitIdle());
    WaitForTheLookup(fixture.Session());
    EXPECT_TRUE(fixture.Opened().empty());
    fixture.Click();
    EXPECT_EQ(fixture.Caption(), SysText("停止")) << "the window stays usable";
    EXPECT_TRUE(fixture.ClickToStop());
  }
}

// A lookup that trickles in holds neither the window nor a run, and the
// end of the program abandons it.
TEST_F(PromoLinkAnswers, ASlowLookupHoldsNothing) {
  ASSERT_TRUE(started);
  ShopFault trickle;
  trickle.kind = ShopFaultKind::kTrickle;
  trickle.every = std::chrono::milliseconds(1000);
  shop.SetFault({"/promo", ""}, trickle);
  const auto start = std::chrono::steady_clock::now();
  {
    struct Fixture : testing::MonitorFixture {
      explicit Fixture(Settings s) : MonitorFixture(std::move(s)) {}
      void TestBody() override {}
    } fixture(LookupAt(shop.BaseUrl() + "/promo"));
    ASSERT_TRUE(fixture.window.WaitIdle());
    for (int i = 0; i < 500 && shop.RequestsTo("/promo").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(shop.RequestsTo("/promo").size(), 1u) << "the lookup is under way";
    fixture.SetText(Control::编辑框1, "11");
    fixture.Click();
    EXPECT_TRUE(testing::Recorder().WaitStarted(3)) << "the run checks items meanwhile";
    EXPECT_TRUE(fixture.ClickToStop());
  }  // the program's end
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(PromoLinkSettings, EmptyAddressMakesNoRequest) {
  ShopSimulator shop;
  ASSERT_TRUE(shop.Start());
  struct Fixture : testing::MonitorFixture {
    void TestBody() override {}
  } fixture;
  ASSERT_TRUE(fixture.window.WaitIdle());
  WaitForTheLookup(fixture.Session());
  EXPECT_TRUE(shop.Requests().empty());
  EXPECT_TRUE(fixture.Opened().empty());
}

}  // namespace
}  // namespace veltrane
