// The options of a list entry in a real run against the shop simulator: a
// target price decides whether an item in stock alerts, and a region of its
// own reaches the shop's request.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShopRunFixture.h"
#include "settings/RegionTable.h"
#include "shopsim/RequestHead.h"

namespace veltrane {
namespace {

class ItemOptions : public testing::ShopRunFixture {
 public:
  ItemOptions() : ShopRunFixture(false) {}

  // Waits until the board has its `items` rows (the run has begun) and
  // each has seen `checks` checks.
  bool WaitForChecks(std::size_t items, std::uint64_t checks) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      const std::vector<BoardRow> rows = Session().board.Rows();
      bool all = rows.size() == items;
      for (const BoardRow& row : rows) all = all && row.checks >= checks;
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The row of an item as the board shows it now; read before a stop, which
  // marks the checks it abandons.
  BoardRow RowOf(Shop shop, const std::string& id) {
    for (const BoardRow& row : Session().board.Rows())
      if (row.shop == shop && row.id == id) return row;
    ADD_FAILURE() << "no row for " << id;
    return {};
  }
};

// Each item is in stock; its target and the shop's price decide.
TEST_F(ItemOptions, AnItemInStockAlertsOnlyAtOrBelowItsTarget) {
  ASSERT_TRUE(started);
  struct Case {
    const char* entry;  // as the list holds it
    Shop shop;
    const char* price;  // as the shop gives it; "" gives none
    bool alerts;
    const char* reason;  // the board's, when it does not alert
  };
  const std::vector<Case> cases = {
      {"11 <=6000", Shop::kJd, "5999.00", true, ""},
      {"12 <=5999", Shop::kJd, "5999.00", true, ""},
      {"13 <=5998.99", Shop::kJd, "5999.00", false, "高于目标价 5998.99"},
      {"14 <=100", Shop::kJd, "", false, "价格未知，目标价 100.00"},
      {"15", Shop::kJd, "5999.00", true, ""},
      {"16 <=99", Shop::kTmall, "99.00", true, ""},
      {"17 <=98.5", Shop::kTmall, "99.00", false, "高于目标价 98.50"},
      {"18 <=99", Shop::kTmall, "", false, "价格未知，目标价 99.00"},
      {"19 <=99", Shop::kTmall, "89.00-129.00", false, "价格未知，目标价 99.00"},
      {"20 <=99", Shop::kTmall, "-1", false, "价格未知，目标价 99.00"},
  };
  std::string jd;
  std::string tmall;
  for (const Case& c : cases) {
    const std::string id = std::string(c.entry).substr(0, 2);
    if (c.shop == Shop::kJd) {
      JdItemState item;
      item.name = "目标价的商品" + id;
      item.inStock = true;
      item.price = c.price;
      shop.SetJdItem(id, item);
      jd += std::string(c.entry) + "\n";
    } else {
      TmallItemState item;
      item.title = "目标价的商品" + id;
      item.quantity = 50;
      item.price = c.price;
      shop.SetTmallItem(id, item);
      tmall += std::string(c.entry) + "\n";
    }
  }
  Watch(jd.c_str(), tmall.c_str());
  ASSERT_TRUE(WaitForChecks(cases.size(), 2));
  std::vector<BoardRow> rows;
  for (const Case& c : cases) rows.push_back(RowOf(c.shop, std::string(c.entry).substr(0, 2)));
  ClickToStop();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.entry);
    const std::string id = std::string(c.entry).substr(0, 2);
    const std::string head =
        (c.shop == Shop::kJd ? "京东：商品名：目标价的商品" : "天猫：商品名：目标价的商品") + id;
    EXPECT_EQ(CountLog(head) > 0, c.alerts);
    const BoardRow& row = rows[i];
    EXPECT_EQ(row.state, c.alerts ? ItemState::kInStock : ItemState::kNotBuyable);
    EXPECT_EQ(Utf8FromGbk(row.reason), c.reason);
  }
}

// The price falls to the target while the item stays in stock: that is the
// moment the user waits for.
TEST_F(ItemOptions, APriceThatFallsToTheTargetAlerts) {
  ASSERT_TRUE(started);
  JdItemState item;
  item.name = "降价的商品";
  item.inStock = true;
  item.price = "6999.00";
  shop.SetJdItem("31", item);
  Watch("31 <=5999", "");
  ASSERT_TRUE(WaitForChecks(1, 3));
  EXPECT_EQ(CountLog("京东：商品名：降价的商品"), 0u);
  item.price = "5999.00";
  shop.SetJdItem("31", item);
  EXPECT_TRUE(WaitForLog("京东：商品名：降价的商品", 1));
  // The board takes the check's result after its alert.
  for (int i = 0; i < 500 && RowOf(Shop::kJd, "31").state != ItemState::kInStock; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(RowOf(Shop::kJd, "31").state, ItemState::kInStock);
}

// Each item's request carries its own region's code; an item without one
// carries the run's.
TEST_F(ItemOptions, AnItemsRegionReachesItsShopsRequest) {
  ASSERT_TRUE(started);
  JdItemState jdItem;
  jdItem.name = "地区的商品";
  shop.SetJdItem("41", jdItem);
  shop.SetJdItem("42", jdItem);
  TmallItemState tmallItem;
  tmallItem.title = "地区";
  shop.SetTmallItem("43", tmallItem);
  shop.SetTmallItem("44", tmallItem);
  Watch("41 @上海\n42", "43 @黑龙江\n44");
  ASSERT_TRUE(WaitForChecks(4, 1));
  ClickToStop();
  const MonitorSession& s = Session();
  const auto rowOf = [](const char* name) {
    return static_cast<std::size_t>(*RegionRowFromArgument(name));
  };
  const std::size_t run = static_cast<std::size_t>(s.regionIndex - 1);
  ASSERT_NE(rowOf("上海"), run);
  ASSERT_NE(rowOf("黑龙江"), run);
  struct Case {
    const char* path;
    std::string idKey;
    std::string areaKey;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/stock", "skuId=41", "area=", s.jdAreaCodes[rowOf("上海")]},
      {"/stock", "skuId=42", "area=", s.jdAreaCodes[run]},
      {"/item.htm", "id=43", "areaId=", s.tmallAreaIds[rowOf("黑龙江")]},
      {"/item.htm", "id=44", "areaId=", s.tmallAreaIds[run]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idKey);
    bool seen = false;
    for (const RecordedRequest& request : shop.RequestsTo(c.path)) {
      const std::string query = "&" + request.query + "&";
      if (query.find("&" + c.idKey + "&") == std::string::npos) continue;
      seen = true;
      const std::size_t at = query.find("&" + c.areaKey);
      ASSERT_NE(at, std::string::npos) << query;
      const std::size_t from = at + 1 + c.areaKey.size();
      EXPECT_EQ(PercentDecode(query.substr(from, query.find('&', from) - from)), c.expected);
    }
    EXPECT_TRUE(seen);
  }
}

}  // namespace
}  // namespace veltrane
