// Whole monitoring runs with the real probes against the shop simulator on
// 127.0.0.1, over HTTP and over HTTPS with the simulator's test CA.

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "ShopRunFixture.h"
#include "probes/TmallProbe.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

class ProbesEndToEnd : public testing::ShopRunFixture, public ::testing::WithParamInterface<bool> {
 public:
  ProbesEndToEnd() : ShopRunFixture(GetParam()) {}
};

TEST_P(ProbesEndToEnd, JdItemInStockAlertsOpensThePageAndEndsTheRun) {
  ASSERT_TRUE(started);
  JdItemState item;
  item.name = "测试手机";
  item.inStock = true;
  item.stockDesc = "<strong>有货</strong>，下单后立即发货";
  shop.SetJdItem("100", item);
  model.SetChecked(Control::选择框1, true);
  model.SetChecked(Control::选择框2, true);
  Watch("100", "");
  ASSERT_TRUE(WaitForCaption("开始")) << "the browser alert ends the run";
  const std::string link = shop.BaseUrl() + "/100.html";
  auto alerts = LogStartingWith("京东：");
  ASSERT_GE(alerts.size(), 1u);
  // The stock text loses its markup.
  EXPECT_EQ(alerts[0], "京东：商品名：测试手机\r\n配送方式：京东\r\n购买链接：" + link +
                           "\r\n库存情况：有货，下单后立即发货");
  ASSERT_FALSE(Opened().empty());
  EXPECT_EQ(Opened()[0], link);
  EXPECT_EQ(Session().board.Rows().at(0).link, link) << "the board's row opens the same page";
  EXPECT_GE(window.SoundsPlayed(), 1);
  // The three requests of one check, with their exact paths and query order.
  auto page = shop.RequestsTo("/100.html");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page[0].query, "dist=jd");
  auto chat = shop.RequestsTo("/api/checkChat");
  ASSERT_FALSE(chat.empty());
  EXPECT_TRUE(std::regex_match(
      chat[0].query,
      std::regex("callback=jQuery1[0-9]{6}&pid=100&returnCharset=utf-8&_=[0-9]{13}")))
      << chat[0].query;
  auto stock = shop.RequestsTo("/stock");
  ASSERT_FALSE(stock.empty());
  EXPECT_TRUE(std::regex_match(stock[0].query,
                               std::regex("skuId=100&area=1_72_2799_0&venderId=1000000127&buyNum=1&"
                                          "cat=9987,653,655&callback=jQuery1[0-9]{6}")))
      << stock[0].query;
}

TEST_P(ProbesEndToEnd, PushCarriesTheExactFields) {
  ASSERT_TRUE(started);
  JdItemState item;
  item.name = "A&B=C 手机";
  item.inStock = true;
  shop.SetJdItem("7", item);
  model.SetChecked(Control::选择框3, true);
  SetText(Control::编辑框3, "60000");  // one alert, then the long pause
  SetText(Control::编辑框4, "1");
  SetText(Control::编辑框5, "SCT123key");
  Watch("7", "");
  for (int i = 0; i < 2000 && shop.PushPosts().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto posts = shop.PushPosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].key, "SCT123key");
  EXPECT_EQ(posts[0].text, "A&B=C 手机") << "the title arrives whole";
  EXPECT_EQ(posts[0].desp, "购买链接：" + shop.BaseUrl() + "/7.html");
  EXPECT_EQ(posts[0].fields.size(), 2u) << "no field injected by the title";
}

TEST_P(ProbesEndToEnd, NothingToBuyNeverAlerts) {
  ASSERT_TRUE(started);
  JdItemState out;
  out.name = "无货商品";
  shop.SetJdItem("1", out);
  JdItemState noPrice;
  noPrice.name = "无价商品";
  noPrice.inStock = true;
  noPrice.price = "-1";
  shop.SetJdItem("2", noPrice);
  TmallItemState five;
  five.title = "五件";
  five.quantity = 5;
  shop.SetTmallItem("3", five);
  model.SetChecked(Control::选择框1, true);
  Watch("1\r\n2", "3");
  ASSERT_TRUE(WaitForLog("无货", 3)) << "three whole cycles";
  EXPECT_EQ(Caption(), SysText("停止"));
  EXPECT_TRUE(LogStartingWith("京东：").empty());
  EXPECT_TRUE(LogStartingWith("天猫：").empty());
  EXPECT_TRUE(Opened().empty());
}

TEST_P(ProbesEndToEnd, TmallItemWithSixPiecesAlerts) {
  ASSERT_TRUE(started);
  TmallItemState six;
  six.title = "天猫精灵";
  six.quantity = 6;
  shop.SetTmallItem("300", six);
  Watch("", "300");
  ASSERT_TRUE(WaitForLog("天猫："));
  EXPECT_EQ(LogStartingWith("天猫：")[0], "天猫：商品名：天猫精灵\r\n配送方式：天猫\r\n购买链接：" +
                                              shop.BaseUrl() + "/item.htm?id=300\r\n库存情况：6");
  EXPECT_EQ(Session().board.Rows().at(0).link, shop.BaseUrl() + "/item.htm?id=300")
      << "the board's row opens the page the alert names";
  auto pages = shop.RequestsTo("/item.htm");
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages[0].query, "id=300&areaId=110101");
}

TEST_P(ProbesEndToEnd, SaleStartWithinFifteenMinutesIsLoggedWithItsTime) {
  ASSERT_TRUE(started);
  const auto now = std::chrono::system_clock::now();
  auto ms = [](auto t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  TmallItemState soon;
  soon.title = "十分钟后";
  soon.quantity = 100;
  soon.startTimeMs = ms(now + std::chrono::minutes(10));
  shop.SetTmallItem("10", soon);
  TmallItemState later = soon;
  later.title = "二十分钟后";
  later.startTimeMs = ms(now + std::chrono::minutes(20));
  shop.SetTmallItem("20", later);
  Watch("", "10\r\n20");
  ASSERT_TRUE(WaitForLog("无货", 2));
  std::time_t start = static_cast<std::time_t>(*soon.startTimeMs / 1000);
  std::tm local{};
  localtime_r(&start, &local);
  char hhmm[8];
  std::strftime(hhmm, sizeof hhmm, "%H:%M", &local);
  auto lines = LogStartingWith("天猫：");
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines)
    EXPECT_EQ(line, "天猫：商品名：十分钟后\r\n将于" + std::string(hhmm) + "开售购买链接：" +
                        shop.BaseUrl() + "/item.htm?id=10\r\n库存情况：100")
        << "no alert for a sale that has not started, nothing for one 20 minutes ahead";
}

TEST_P(ProbesEndToEnd, OffTheShelfEndsTheCheck) {
  ASSERT_TRUE(started);
  JdItemState gone;
  gone.name = "下柜商品";
  gone.inStock = true;
  gone.offShelf = true;
  shop.SetJdItem("5", gone);
  TmallItemState goneToo;
  goneToo.title = "下架商品";
  goneToo.quantity = 50;
  goneToo.offShelf = true;
  shop.SetTmallItem("6", goneToo);
  Watch("5", "6");
  ASSERT_TRUE(WaitForLog("无货", 2));
  EXPECT_TRUE(shop.RequestsTo("/api/checkChat").empty()) << "the check ends at the page";
  EXPECT_TRUE(shop.RequestsTo("/stock").empty());
  EXPECT_TRUE(LogStartingWith("京东：").empty());
  EXPECT_TRUE(LogStartingWith("天猫：").empty());
}

TEST_P(ProbesEndToEnd, BadAnswersNeverStopTheRunNorAlert) {
  ASSERT_TRUE(started);
  JdItemState item;
  item.name = "好商品：蓝牙耳机";  // a 【 at byte 7 or earlier would end the check early
  item.inStock = true;
  shop.SetJdItem("8", item);
  TmallItemState t;
  t.title = "好商品";
  t.quantity = 10;
  shop.SetTmallItem("9", t);
  model.SetChecked(Control::选择框1, true);
  const std::vector<std::pair<const char*, ShopFaultKind>> faults = {
      {"/stock", ShopFaultKind::kGarbageBody},
      {"/item.htm", ShopFaultKind::kResetMidBody},
  };
  for (const auto& [path, kind] : faults) {
    FaultScope scope;
    scope.pathPrefix = path;
    ShopFault fault;
    fault.kind = kind;
    shop.SetFault(scope, fault);
  }
  Watch("8", "9");
  ASSERT_TRUE(WaitForWrapLines(4));
  // Every check failed: from the second pass on (the first one's checks are
  // still under way when its last item is handed out) the log says so
  // instead of "无货".
  std::vector<std::string> wraps;
  for (const std::string& m : LogMessages())
    if (IsWrapLine(m)) wraps.push_back(m);
  ASSERT_GE(wraps.size(), 4u);
  for (std::size_t i = 1; i < wraps.size(); ++i)
    EXPECT_NE(wraps[i], "无货") << "pass " << i + 1 << " hides the failures";
  EXPECT_EQ(Caption(), SysText("停止"));
  EXPECT_TRUE(LogStartingWith("京东：").empty());
  EXPECT_TRUE(LogStartingWith("天猫：").empty());
  EXPECT_GE(shop.RequestsTo("/stock").size(), 3u) << "the item is probed again every cycle";
}

INSTANTIATE_TEST_SUITE_P(Transport, ProbesEndToEnd, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

}  // namespace
}  // namespace veltrane
