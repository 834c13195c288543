// A JD check that knows the item's page and seller asks the stock service
// alone: how often the page and the seller are read again, and that the
// alerts are the ones the classic three requests per check give. Whole runs
// against the shop simulator on 127.0.0.1, one worker, no pause.

#include <gtest/gtest.h>

#include "ShopRunFixture.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;

class JdItemFacts : public testing::ShopRunFixture,
                    public ::testing::WithParamInterface<std::int64_t> {
 public:
  JdItemFacts()
      : ShopRunFixture(false, [](Settings& s) {
          s.itemPageRefreshSeconds = GetParam();
          s.alertPolicy = AlertPolicy::kOncePerRestock;
        }) {
    SetText(Control::编辑框4, "1");
  }

  std::uint64_t Checks(const std::string& id) {
    for (const BoardRow& row : Session().board.Rows())
      if (row.shop == Shop::kJd && row.id == id) return row.checks;
    return 0;
  }
  // Waits until `more` checks of `id` have ended since this was called.
  bool WaitForChecks(const std::string& id, std::uint64_t more) {
    const std::uint64_t from = Checks(id);
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Checks(id) < from + more) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

INSTANTIATE_TEST_SUITE_P(Refresh, JdItemFacts, ::testing::Values(0, 600),
                         [](const auto& info) { return "Seconds" + std::to_string(info.param); });

// One scripted run of stock states gives the same alerts, word for word,
// with the facts kept and with the classic three requests per check.
TEST_P(JdItemFacts, TheSameStockStatesGiveTheSameAlerts) {
  ASSERT_TRUE(started);
  JdItemState item;
  item.name = "测试耳机";
  shop.SetJdItem("61", item);
  Watch("61", "");
  struct Step {
    bool inStock;
    std::string price;
    bool garbled;  // the stock service answers with something that is not JSONP
  };
  const std::vector<Step> steps = {
      {false, "199.00", false}, {true, "199.00", false},  {true, "199.00", false},
      {false, "199.00", false}, {true, "-1", false},      {true, "189.00", false},
      {true, "189.00", true},   {false, "189.00", false}, {true, "179.00", false},
  };
  for (const Step& step : steps) {
    item.inStock = step.inStock;
    item.stockDesc = step.inStock ? "有货" : "无货";
    item.price = step.price;
    shop.SetJdItem("61", item);
    if (step.garbled) {
      ShopFault fault;
      fault.kind = ShopFaultKind::kGarbageBody;
      shop.SetFault({"/stock", {}}, fault);
    } else {
      shop.ClearFaults();
    }
    // The check under way may have read the state before; the next one
    // reads this one.
    ASSERT_TRUE(WaitForChecks("61", 3));
  }
  ASSERT_TRUE(ClickToStop());
  const std::string link = shop.BaseUrl() + "/61.html";
  const std::string alert =
      "京东：商品名：测试耳机\r\n配送方式：京东\r\n购买链接：" + link + "\r\n库存情况：有货";
  // Back in stock three times: after 无货, after no price, after 无货 again.
  EXPECT_EQ(LogStartingWith("京东："), (std::vector<std::string>{alert, alert, alert}));
}

// Kept facts are read again at the first stock answer that doubts them;
// without a keep every check reads them.
TEST_P(JdItemFacts, ThePageIsReadAgainWhenTheStockAnswerDoubtsIt) {
  ASSERT_TRUE(started);
  const bool keeps = GetParam() > 0;
  struct Case {
    const char* name;
    std::string price;
    ShopFaultKind stockFault;
    int status;
    bool pageEveryCheck;  // with facts kept
  };
  const std::vector<Case> cases = {
      {"a plain answer", "99.00", ShopFaultKind::kNone, 200, false},
      {"no price", "-1", ShopFaultKind::kNone, 200, true},
      {"not JSONP", "99.00", ShopFaultKind::kGarbageBody, 200, true},
      {"the seller refused", "99.00", ShopFaultKind::kHttpError, 400, true},
      {"a plain answer again", "99.00", ShopFaultKind::kNone, 200, false},
  };
  Watch("62", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JdItemState item;
    item.name = "测试音箱";
    item.price = c.price;
    shop.SetJdItem("62", item);
    ShopFault fault;
    fault.kind = c.stockFault;
    fault.status = c.status;
    shop.SetFault({"/stock", {}}, fault);
    ASSERT_TRUE(WaitForChecks("62", 2));
    shop.ClearRequests();
    ASSERT_TRUE(WaitForChecks("62", 4));
    // One snapshot: the worker goes on while we count, so three separate
    // reads would each see a different moment of the run.
    std::size_t stocks = 0, pages = 0, sellers = 0;
    for (const RecordedRequest& r : shop.Requests()) {
      stocks += r.path.starts_with("/stock");
      pages += r.path == "/62.html";
      sellers += r.path.starts_with("/api/checkChat");
    }
    if (!keeps || c.pageEveryCheck) {
      // The counted requests run page, seller, stock, page… but the count may
      // begin and end inside a check, so each pair differs by one at most.
      EXPECT_LE(stocks, pages + 1);
      EXPECT_LE(pages, stocks + 1);
      EXPECT_LE(sellers, pages + 1);
      EXPECT_LE(pages, sellers + 1);
    } else {
      EXPECT_GE(stocks, 3u);
      EXPECT_EQ(pages, 0u) << "one request per check";
      EXPECT_EQ(sellers, 0u);
    }
  }
}

}  // namespace
}  // namespace veltrane
