// The rules a check follows that a user relies on: what it says when a shop
// or the push service fails, when it pauses, what a stop ends, a sale about
// to start, and pages whose charset only their headers name. Whole runs
// against the shop simulator over HTTP.

#include <gtest/gtest.h>

#include <set>

#include "ShopRunFixture.h"
#include "probes/TmallProbe.h"
#include "text/LogField.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;

// Every check asks all three JD services, so that a fault of any one shows
// at the next check.
class ProbeRules : public testing::ShopRunFixture {
 public:
  ProbeRules() : ShopRunFixture(false, [](Settings& s) { s.itemPageRefreshSeconds = 0; }) {}
  ~ProbeRules() override {
    ClickToStopIfRunning();
    SetClockForTesting(std::nullopt);
  }

  std::size_t TmallPageRequests(const std::string& id) {
    std::size_t n = 0;
    for (const RecordedRequest& r : shop.RequestsTo("/item.htm"))
      n += r.query.rfind("id=" + id + "&", 0) == 0;
    return n;
  }
};

TEST_F(ProbeRules, PagesWhoseCharsetOnlyTheHeaderNamesAreRead) {
  ASSERT_TRUE(started);
  JdItemState jd;
  jd.name = "京东优选";
  jd.inStock = true;
  jd.utf8Page = true;
  shop.SetJdItem("31", jd);
  TmallItemState tmall;
  tmall.title = "天猫精灵";
  tmall.quantity = 9;
  tmall.utf8Page = true;
  shop.SetTmallItem("32", tmall);
  SetText(Control::编辑框3, "60000");
  Watch("31", "32");
  ASSERT_TRUE(WaitForLog("京东：")) << "the name is found in the converted page";
  ASSERT_TRUE(WaitForLog("天猫："));
  EXPECT_EQ(LogStartingWith("京东：")[0].rfind("京东：商品名：京东优选\r\n", 0), 0u);
  EXPECT_EQ(LogStartingWith("天猫：")[0].rfind("天猫：商品名：天猫精灵\r\n", 0), 0u);
}

// The clock stands still at `now`, so the time left before a sale is exact.
TEST_F(ProbeRules, ASaleIsAnnouncedOnceWhileAheadAndBoughtOnceStarted) {
  ASSERT_TRUE(started);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  SetClockForTesting(DateTime{std::chrono::milliseconds{now}});
  struct Case {
    std::int64_t untilStart;
    std::size_t saleLines;  // over several checks
    bool alert;
  };
  const std::vector<Case> cases = {
      {900001, 0, false}, {900000, 1, false}, {1, 1, false}, {0, 0, true}, {-1, 0, true},
  };
  int id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.untilStart);
    const std::string itemId = std::to_string(++id);
    TmallItemState item;
    item.title = "限时抢购";
    item.quantity = 10;
    item.startTimeMs = now + c.untilStart;
    shop.SetTmallItem(itemId, item);
    shop.ClearRequests();
    const std::size_t linesBefore = LogMessages().size();
    Watch("", itemId.c_str());
    ASSERT_TRUE(WaitForRequests("/item.htm", 5)) << "every case is checked again and again";
    ClickToStop();
    auto messages = LogMessages();
    std::size_t saleLines = 0, alerts = 0;
    for (std::size_t i = linesBefore; i < messages.size(); ++i) {
      saleLines += messages[i].find("开售购买链接：") != std::string::npos;
      alerts += messages[i].find("配送方式：天猫") != std::string::npos;
    }
    EXPECT_EQ(saleLines, c.saleLines);
    EXPECT_EQ(alerts > 0, c.alert);
  }
}

// One check per item per pause, whatever ended the check: four workers for
// four items, a second's pause, two and a half seconds.
TEST_F(ProbeRules, EveryCheckThatFailsOrFindsNothingPauses) {
  ASSERT_TRUE(started);
  JdItemState offShelf;
  offShelf.name = "下柜";
  offShelf.offShelf = true;
  shop.SetJdItem("51", offShelf);
  JdItemState noName;
  noName.title = "没有书名号的标题";
  shop.SetJdItem("52", noName);
  TmallItemState gone;
  gone.title = "下架";
  gone.offShelf = true;
  shop.SetTmallItem("53", gone);
  // 500: a 503 is the shop asking for a pause, which holds the service.
  Fault("/item.htm", ShopFaultKind::kHttpError, 500, "54");
  SetText(Control::编辑框3, "1000");
  SetText(Control::编辑框4, "4");
  Watch("51\r\n52", "53\r\n54");
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ClickToStop();
  struct Row {
    const char* what;
    std::size_t requests;
  };
  const Row rows[] = {
      {"off the shelf (JD)", shop.RequestsTo("/51.html").size()},
      {"no name (JD)", shop.RequestsTo("/52.html").size()},
      {"off the shelf (Tmall)", TmallPageRequests("53")},
      {"HTTP 500 (Tmall)", TmallPageRequests("54")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_GE(row.requests, 2u);
    EXPECT_LE(row.requests, 4u) << "about one a second, not dozens";
  }
}

TEST_F(ProbeRules, AStopEndsTheLongestPauseAtOnce) {
  ASSERT_TRUE(started);
  SetText(Control::编辑框3, "15000");
  Watch("61", "62");
  ASSERT_TRUE(WaitForRequests("/stock", 1));
  ASSERT_TRUE(WaitForRequests("/item.htm", 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // both pause now
  const auto before = Clock::now();
  Click();
  ASSERT_TRUE(WaitForCaption("开始"));
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(2));
}

TEST_F(ProbeRules, AFailingServiceIsNamedOnceAndAgainWhenItRecovers) {
  ASSERT_TRUE(started);
  Session().transport.SetDefaultTimeoutSeconds(1);
  struct Case {
    const char* name;
    const char* path;
    ShopFaultKind kind;
    int status;
    const char* jd;
    const char* tmall;
    const char* line;
    const char* recovered;
  };
  const std::vector<Case> cases = {
      // 500: a 503 is the shop asking for a pause (ShopPushBack_test).
      {"stock 500", "/stock", ShopFaultKind::kHttpError, 500, "71", "",
       "京东库存服务请求失败（HTTP 500），继续重试", "京东库存服务已恢复"},
      {"stock not JSONP", "/stock", ShopFaultKind::kGarbageBody, 0, "71", "",
       "京东库存服务请求失败（答案不是预期的 JSONP），继续重试", "京东库存服务已恢复"},
      {"item page closed", "/71.html", ShopFaultKind::kCloseWithoutAnswer, 0, "71", "",
       "京东商品页面请求失败（连接失败，libcurl 错误 52），继续重试", "京东商品页面已恢复"},
      {"chat 404", "/api/checkChat", ShopFaultKind::kHttpError, 404, "71", "",
       "京东客服接口请求失败（HTTP 404），继续重试", "京东客服接口已恢复"},
      {"Tmall page hangs", "/item.htm", ShopFaultKind::kHang, 0, "", "72",
       "天猫商品页面请求失败（超时），继续重试", "天猫商品页面已恢复"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop.ClearFaults();
    Fault(c.path, c.kind, c.status);
    const std::size_t before = LogMessages().size();
    Watch(c.jd, c.tmall);
    ASSERT_TRUE(WaitForLog(c.line));
    // Several more failing checks: still one line.
    const std::uint64_t seen = shop.RequestCount();
    for (int i = 0; i < 1000 && shop.RequestCount() < seen + 4; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(shop.RequestCount(), seen + 4);
    EXPECT_EQ(CountLog(c.line), 1u);
    shop.ClearFaults();
    ASSERT_TRUE(WaitForLog(c.recovered));
    ClickToStop();
    auto messages = LogMessages();
    for (std::size_t i = before; i < messages.size(); ++i)
      EXPECT_EQ(messages[i].find("商品名"), std::string::npos) << "no alert: " << messages[i];
  }
}

// One dead or unreadable item beside good ones is that item's failure: it
// is named once per run with its id, and the service neither fails nor
// recovers for it, however often the passes come round.
TEST_F(ProbeRules, AnItemThatFailsIsNamedOnceAndNeverFlapsItsService) {
  ASSERT_TRUE(started);
  Fault("/9999.html", ShopFaultKind::kHttpError, 404);
  Fault("/9998.html", ShopFaultKind::kHttpError, 410);
  JdItemState noName;
  noName.title = "no brackets here";
  shop.SetJdItem("9997", noName);
  Fault("/item.htm", ShopFaultKind::kGarbageBody, 0, "8999");
  Fault("/item.htm", ShopFaultKind::kHttpError, 404, "8998");
  TmallItemState deep;
  deep.title = "嵌套";
  deep.quantity = 50;
  deep.titleNesting = 800;  // ended the process on a worker's stack
  shop.SetTmallItem("8997", deep);
  deep.titleNesting = 10'000;
  shop.SetTmallItem("8996", deep);
  TmallItemState noTitle;
  shop.SetTmallItem("8995", noTitle);
  SetText(Control::编辑框4, "4");
  Watch("9999\r\n9998\r\n9997\r\n1001", "8999\r\n8998\r\n8997\r\n8996\r\n8995\r\n1002");
  ASSERT_TRUE(WaitForWrapLines(5)) << "five passes over every item";
  ClickToStop();
  const std::vector<std::string> expected = {
      "京东商品 9999：商品页面不存在（HTTP 404），继续重试",
      "京东商品 9998：商品页面不存在（HTTP 410），继续重试",
      "京东商品 9997：页面里没有商品名，继续重试",
      "天猫商品 8999：页面里没有商品数据，继续重试",
      "天猫商品 8998：商品页面不存在（HTTP 404），继续重试",
      "天猫商品 8997：商品数据嵌套过深，继续重试",
      "天猫商品 8996：商品数据嵌套过深，继续重试",
      "天猫商品 8995：商品数据里没有商品名，继续重试",
  };
  for (const std::string& line : expected) EXPECT_EQ(CountLog(line), 1u) << line;
  for (const std::string& line : LogMessages()) {
    EXPECT_EQ(line.find("请求失败"), std::string::npos) << line;
    EXPECT_EQ(line.find("已恢复"), std::string::npos) << line;
  }
  EXPECT_TRUE(LogStartingWith("天猫：").empty()) << "bad data finds nothing";
  EXPECT_GE(TmallPageRequests("1002"), 5u) << "the good items are still checked";

  // A new run names them again.
  Watch("9999", "");
  ASSERT_TRUE(WaitForLog("京东商品 9999：商品页面不存在（HTTP 404），继续重试", 2));
}

TEST_F(ProbeRules, AFailingAnswerNeverAlerts) {
  ASSERT_TRUE(started);
  JdItemState jd;
  jd.name = "有货但服务出错";
  jd.inStock = true;
  shop.SetJdItem("81", jd);
  Fault("/stock", ShopFaultKind::kTruncatedBody);  // 200, half a stock answer
  TmallItemState tmall;
  tmall.title = "有货但页面出错";
  tmall.quantity = 50;
  shop.SetTmallItem("82", tmall);
  Fault("/item.htm", ShopFaultKind::kHttpError, 500);
  Watch("81", "82");
  ASSERT_TRUE(WaitForWrapLines(3));
  EXPECT_TRUE(LogStartingWith("京东：").empty());
  EXPECT_TRUE(LogStartingWith("天猫：").empty());
}

TEST_F(ProbeRules, AFailedPushIsNamedWithoutTheKey) {
  ASSERT_TRUE(started);
  JdItemState item;
  item.name = "推送测试";
  item.inStock = true;
  shop.SetJdItem("91", item);
  model.SetChecked(Control::选择框3, true);
  SetText(Control::编辑框5, "SCTsecretKEY");
  SetText(Control::编辑框3, "60000");
  SetText(Control::编辑框4, "1");
  struct Case {
    const char* name;
    int status;          // 0: no fault
    const char* answer;  // what the service says
    const char* line;    // expected, or empty for none
  };
  const std::vector<Case> cases = {
      {"taken", 0, "", ""},
      {"HTTP 500", 500, "", "微信推送失败（HTTP 500）"},
      {"refused by code", 0, "{\"code\":40001,\"message\":\"SCTsecretKEY invalid\"}",
       "微信推送失败（返回代码 40001）"},
      {"code as text is no number", 0, "{\"code\":\"x\"}", ""},
  };
  // Each case a minute after the last, so that the push limit lets it go.
  DateTime clock = Now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock += std::chrono::minutes(1);
    SetClockForTesting(clock);
    shop.ClearFaults();
    shop.ClearPushPosts();
    if (c.status != 0) Fault("/SCTsecretKEY.send", ShopFaultKind::kHttpError, c.status);
    shop.SetPushAnswer(c.answer);
    const std::size_t before = LogMessages().size();
    // Counted before the start: the find may be logged before a count after it.
    const std::size_t finds = CountLog("京东：");
    Watch("91", "");
    ASSERT_TRUE(WaitForLog("京东：", finds + 1));
    for (int i = 0; i < 500 && shop.PushPosts().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(shop.PushPosts().size(), 1u);
    // Idle once the answer is read and any failure logged.
    ASSERT_TRUE(Session().outbox.WaitIdle(Deadline::AfterMs(10'000)));
    ClickToStop();
    auto messages = LogMessages();
    std::vector<std::string> pushLines;
    for (std::size_t i = before; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].find("SCTsecretKEY"), std::string::npos) << messages[i];
      if (messages[i].rfind("微信推送", 0) == 0) pushLines.push_back(messages[i]);
    }
    if (*c.line == '\0') {
      EXPECT_TRUE(pushLines.empty());
    } else {
      EXPECT_EQ(pushLines, std::vector<std::string>{c.line});
    }
  }
}

// Answers past their limits are failures the log names, never alerts: an
// item page over 4 MiB, item data over what the script engine is given.
TEST_F(ProbeRules, OversizedAnswersAreNamedFailures) {
  ASSERT_TRUE(started);
  JdItemState jd;
  jd.name = "大页面";
  jd.inStock = true;
  shop.SetJdItem("97", jd);
  ShopFault padded;
  padded.kind = ShopFaultKind::kPaddedBody;
  padded.bodyBytes = (4u << 20) + 1;
  shop.SetFault({"/97.html", ""}, padded);
  TmallItemState tmall;
  tmall.title = std::string(kMaxItemDataBytes, 'x');
  tmall.quantity = 50;
  shop.SetTmallItem("98", tmall);
  Watch("97", "98");
  ASSERT_TRUE(WaitForLog("京东商品页面请求失败（答案超过大小上限），继续重试"));
  ASSERT_TRUE(WaitForLog("天猫商品 98：商品数据过大，继续重试"));
  EXPECT_TRUE(LogStartingWith("京东：").empty());
  EXPECT_TRUE(LogStartingWith("天猫：").empty());
}

TEST_F(ProbeRules, AStopAbandonsAnswersThatTrickleIn) {
  ASSERT_TRUE(started);
  ShopFault trickle;
  trickle.kind = ShopFaultKind::kTrickle;
  trickle.every = std::chrono::milliseconds(1000);
  FaultScope everything;
  shop.SetFault(everything, trickle);
  SetText(Control::编辑框4, "4");
  Watch("61\r\n62", "63\r\n64");
  ASSERT_TRUE(WaitForRequests("/", 4));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto before = Clock::now();
  Click();
  ASSERT_TRUE(WaitForCaption("开始"));
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
  for (const std::string& m : LogMessages())
    EXPECT_EQ(m.find("失败"), std::string::npos) << "a stop is no failure of the shop: " << m;
}

TEST_F(ProbeRules, ThePushFollowsNoRedirect) {
  ASSERT_TRUE(started);
  JdItemState item;
  item.name = "推送跳转";
  item.inStock = true;
  shop.SetJdItem("95", item);
  model.SetChecked(Control::选择框3, true);
  SetText(Control::编辑框5, "SCTkey");
  SetText(Control::编辑框3, "60000");
  SetText(Control::编辑框4, "1");
  ShopFault redirect;
  redirect.kind = ShopFaultKind::kRedirect;
  redirect.status = 307;
  redirect.location = shop.BaseUrl() + "/echo/elsewhere";
  shop.SetFault({"/SCTkey.send", ""}, redirect);
  Watch("95", "");
  ASSERT_TRUE(WaitForLog("微信推送失败（HTTP 307）"));
  EXPECT_TRUE(shop.RequestsTo("/echo").empty()) << "neither key nor message went elsewhere";
}

TEST_F(ProbeRules, TheBrowserOpensOncePerRun) {
  ASSERT_TRUE(started);
  std::string ids;
  for (int i = 0; i < 8; ++i) {
    JdItemState item;
    item.name = "同时有货" + std::to_string(i);
    item.inStock = true;
    shop.SetJdItem(std::to_string(200 + i), item);
    ids += (i ? "\r\n" : "") + std::to_string(200 + i);
  }
  shop.SetLatency(std::chrono::milliseconds(100));  // the eight checks overlap
  model.SetChecked(Control::选择框1, true);
  SetText(Control::编辑框4, "8");
  Watch(ids.c_str(), "");
  ASSERT_TRUE(WaitForCaption("开始"));
  ASSERT_TRUE(WaitForLog("京东："));
  EXPECT_EQ(Opened().size(), 1u);
}

TEST_F(ProbeRules, ShopTextCannotForgeALogLine) {
  ASSERT_TRUE(started);
  TmallItemState item;
  item.title = "好物\r\n12:00:00：京东：商品名：伪造\x1b]0;owned\x07" + std::string(100000, 'x');
  item.quantity = 10;
  shop.SetTmallItem("96", item);
  Watch("", "96");
  ASSERT_TRUE(WaitForLog("天猫："));
  const std::string line = LogStartingWith("天猫：")[0];
  const std::string head = "天猫：商品名：好物  12:00:00：京东：商品名：伪造 ]0;owned ";
  ASSERT_EQ(line.rfind(head, 0), 0u) << line.substr(0, 200);
  const std::size_t fieldEnd = line.find("\r\n配送方式：");
  ASSERT_NE(fieldEnd, std::string::npos);
  EXPECT_EQ(line.substr(fieldEnd - 3, 3), "…");
  EXPECT_LE(fieldEnd, std::string("天猫：商品名：").size() + 3 * kLogFieldCharacters);
  EXPECT_TRUE(LogStartingWith("京东：").empty());
}

// A title with characters GBK lacks, served as UTF-8, reaches the log, the
// push service and a channel whole; its line breaks and a right-to-left
// override reach none of them.
TEST_F(ProbeRules, EveryCharacterOfATitleArrivesAndNoneReordersIt) {
  ASSERT_TRUE(started);
  const std::string title = "表情😷🎉𝄞口罩\n第二行\u202Egnp.exe";
  const std::string fitted = "表情😷🎉𝄞口罩 第二行 gnp.exe";
  TmallItemState tmall;
  tmall.title = title;
  tmall.quantity = 10;
  tmall.utf8Page = true;
  shop.SetTmallItem("95", tmall);
  JdItemState jd;
  jd.name = "京东😷𝄞";
  jd.inStock = true;
  jd.utf8Page = true;
  jd.shipper = "仓库🎉";
  shop.SetJdItem("94", jd);
  model.SetChecked(Control::选择框3, true);
  SetText(Control::编辑框5, "SCTkey");
  Watch("94", "95");
  ASSERT_TRUE(WaitForLog("天猫："));
  ASSERT_TRUE(WaitForLog("京东："));
  for (int i = 0; i < 500 && shop.PushPosts().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ClickToStop();
  EXPECT_EQ(LogStartingWith("天猫：")[0].rfind("天猫：商品名：" + fitted + "\r\n", 0), 0u);
  EXPECT_EQ(LogStartingWith("京东：")[0].rfind("京东：商品名：京东😷𝄞\r\n配送方式：仓库🎉", 0), 0u);
  std::set<std::string> pushed;
  for (const PushPost& post : shop.PushPosts()) pushed.insert(post.text);
  EXPECT_EQ(pushed, (std::set<std::string>{fitted, "京东😷𝄞"}));
}

}  // namespace
}  // namespace veltrane
