// Whole runs against the shop simulator: an item that stays buyable alerts
// once per restock when the user chose so, and pushes of one item are a
// minute apart whatever the policy, the next one counting those held back.

#include <gtest/gtest.h>

#include <algorithm>
#include <semaphore>
#include <thread>
#include <vector>

#include "ShopRunFixture.h"
#include "probes/TmallProbe.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

// The simulator's schedules answer item page requests, so every check reads
// the page here: the item's facts are not kept between checks.
class OncePerRestock : public testing::ShopRunFixture {
 public:
  OncePerRestock()
      : ShopRunFixture(false, [](Settings& s) {
          s.alertPolicy = AlertPolicy::kOncePerRestock;
          s.itemPageRefreshSeconds = 0;
        }) {}
};

TEST_F(OncePerRestock, AnItemAlertsWhenItComesBackNotWhileItStays) {
  ASSERT_TRUE(started);
  JdItemState item;
  item.name = "补货提醒";
  item.inStock = true;
  shop.SetJdItem("61", item);
  TmallItemState tmall;
  tmall.title = "天猫补货";
  tmall.quantity = 9;
  shop.SetTmallItem("62", tmall);
  Watch("61", "62");
  ASSERT_TRUE(WaitForRequests("/stock", 10)) << "checked again and again";
  ASSERT_TRUE(WaitForRequests("/item.htm", 10));
  EXPECT_EQ(CountLog("京东："), 1u);
  EXPECT_EQ(CountLog("天猫："), 1u);

  // Gone, then back: a second alert each.
  item.inStock = false;
  shop.SetJdItem("61", item);
  tmall.quantity = 0;
  shop.SetTmallItem("62", tmall);
  shop.ClearRequests();
  ASSERT_TRUE(WaitForRequests("/stock", 3));
  ASSERT_TRUE(WaitForRequests("/item.htm", 3));
  item.inStock = true;
  shop.SetJdItem("61", item);
  tmall.quantity = 9;
  shop.SetTmallItem("62", tmall);
  ASSERT_TRUE(WaitForLog("京东：", 2));
  ASSERT_TRUE(WaitForLog("天猫：", 2));
  shop.ClearRequests();
  ASSERT_TRUE(WaitForRequests("/stock", 5));
  ASSERT_TRUE(WaitForRequests("/item.htm", 5));
  EXPECT_EQ(CountLog("京东："), 2u);
  EXPECT_EQ(CountLog("天猫："), 2u);

  // A failing check says nothing about the stock: no new alert after it.
  shop.ClearRequests();
  FaultScope scope;
  scope.pathPrefix = "/stock";
  ShopFault fault;
  fault.kind = ShopFaultKind::kHttpError;
  // 500: a 503 is the shop asking for a pause, which holds the service.
  fault.status = 500;
  shop.SetFault(scope, fault);
  ASSERT_TRUE(WaitForRequests("/stock", 3));
  shop.ClearFaults();
  shop.ClearRequests();
  ASSERT_TRUE(WaitForRequests("/stock", 5));
  EXPECT_EQ(CountLog("京东："), 2u);
}

// Off the shelf is not buyable: an item that comes back alerts again, in
// either shop. One worker, so that the answers come in the order of the
// schedule.
TEST_F(OncePerRestock, AnItemBackOnTheShelfAlertsAgain) {
  ASSERT_TRUE(started);
  JdItemState jdIn;
  jdIn.name = "下柜又上架";
  jdIn.inStock = true;
  JdItemState jdOff = jdIn;
  jdOff.offShelf = true;
  shop.SetJdSchedule("63", {{jdIn}, {jdOff}, {jdOff}, {jdIn}, {jdIn}, {jdIn}});
  TmallItemState tmallIn;
  tmallIn.title = "下架又上架";
  tmallIn.quantity = 9;
  TmallItemState tmallOff = tmallIn;
  tmallOff.offShelf = true;
  shop.SetTmallSchedule("64", {{tmallIn}, {tmallOff}, {tmallOff}, {tmallIn}, {tmallIn}, {tmallIn}});
  SetText(Control::编辑框4, "1");
  Watch("63", "64");
  ASSERT_TRUE(WaitForRequests("/63.html", 8));
  ASSERT_TRUE(WaitForRequests("/item.htm", 8));
  ClickToStop();
  EXPECT_EQ(CountLog("京东："), 2u);
  EXPECT_EQ(CountLog("天猫："), 2u);
}

// Tmall checks that begin in turn: a check begins only once the shop has
// received the request of the check before it, so that the shop answers
// its schedule in the order the checks began, however the machine's load
// delays a worker. Otherwise the task is the run's own.
class InTurn {
 public:
  static void Use(ShopSimulator& shop) { shop_ = &shop; }
  static void TmallTask(std::intptr_t index, std::intptr_t key) {
    MonitorSession& session = *reinterpret_cast<MonitorSession*>(key);
    turn_.acquire();
    const std::uint64_t seen = shop_->RequestCount();
    {
      std::lock_guard lock(mutex_);
      releasers_.emplace_back([seen] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (shop_->RequestCount() <= seen && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        turn_.release();
      });
    }
    const int item = static_cast<int>(index);
    const std::uint64_t check = session.run.BeginCheck();
    CheckResult result = ProbeTmallItem(session, item, check);
    result.check = check;
    CheckFinished(session, Shop::kTmall, item, result);
  }
  static void JoinAll() {
    std::vector<std::thread> releasers;
    {
      std::lock_guard lock(mutex_);
      releasers.swap(releasers_);
    }
    for (std::thread& releaser : releasers) releaser.join();
  }

 private:
  static inline ShopSimulator* shop_ = nullptr;
  static inline std::binary_semaphore turn_{1};
  static inline std::mutex mutex_;
  static inline std::vector<std::thread> releasers_;
};

class OverlappingChecks : public testing::ShopRunFixture {
 public:
  OverlappingChecks()
      : ShopRunFixture(false, [](Settings& s) { s.alertPolicy = AlertPolicy::kOncePerRestock; },
                       {StockProbeRoutines().jd, &InTurn::TmallTask}) {
    InTurn::Use(shop);
  }
  ~OverlappingChecks() override {
    ClickToStopIfRunning();
    InTurn::JoinAll();
  }
};

// More workers than items: checks of one item overlap, and an answer of a
// check that began earlier may come after one that began later. Each
// schedule entry answers one check, in the order the checks began; the
// delays make the answers arrive in another order.
TEST_F(OverlappingChecks, ResultsCountInTheOrderTheChecksBegan) {
  ASSERT_TRUE(started);
  using std::chrono::milliseconds;
  TmallItemState in;
  in.title = "重叠检查";
  in.quantity = 9;
  TmallItemState out = in;
  out.quantity = 0;
  struct Case {
    const char* name;
    TmallSchedule schedule;
    std::size_t alerts;
  };
  const std::vector<Case> cases = {
      // The later find answers first and alerts; the earlier "out" comes
      // after it and must not make the item's next find a new restock.
      {"a late out does not re-arm",
       {{out}, {out, milliseconds(600)}, {out}, {in}, {in}, {in}, {in}, {in}},
       1},
      // The earlier find answers after a later "out": it still alerts, and
      // so does the restock after that out.
      {"a late find after a later out",
       {{out}, {in, milliseconds(600)}, {out}, {out}, {in}, {in}, {in}, {in}},
       2},
  };
  SetText(Control::编辑框4, "3");
  int id = 65;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string item = std::to_string(id++);
    shop.SetTmallSchedule(item, c.schedule);
    shop.ClearRequests();
    const std::size_t before = CountLog("天猫：");
    Watch("", item.c_str());
    ASSERT_TRUE(WaitForRequests("/item.htm", c.schedule.size() + 4));
    // The alerts due, however slow the machine; then long enough for the
    // delayed answer to come in and show any alert too many.
    EXPECT_TRUE(WaitForLog("天猫：", before + c.alerts));
    std::this_thread::sleep_for(milliseconds(700));
    ClickToStop();
    EXPECT_EQ(CountLog("天猫：") - before, c.alerts);
  }
}

class PushLimit : public testing::ShopRunFixture {
 public:
  // The push service and one channel: the limit holds for both.
  PushLimit()
      : ShopRunFixture(false, [this](Settings& s) {
          PushChannel hook;
          hook.kind = PushChannel::Kind::kWebhook;
          hook.url = shop.BaseUrl() + "/hook/limit";
          s.pushChannels.push_back(hook);
        }) {}
  std::vector<RecordedRequest> HookPosts() { return shop.RequestsTo("/hook/limit"); }
  ~PushLimit() override {
    ClickToStopIfRunning();
    SetClockForTesting(std::nullopt);
  }
};

TEST_F(PushLimit, PushesOfAnItemAreAMinuteApartAndSayHowManyWereHeld) {
  ASSERT_TRUE(started);
  DateTime clock = Now();
  SetClockForTesting(clock);
  JdItemState item;
  item.name = "推送限速";
  item.inStock = true;
  shop.SetJdItem("71", item);
  model.SetChecked(Control::选择框3, true);
  SetText(Control::编辑框5, "SCTlimit");
  SetText(Control::编辑框4, "1");
  Watch("71", "");
  ASSERT_TRUE(WaitForLog("京东：", 5)) << "every check still alerts in the log";
  EXPECT_EQ(shop.PushPosts().size(), 1u) << "one push within the minute";
  EXPECT_EQ(shop.PushPosts()[0].desp, "购买链接：" + shop.BaseUrl() + "/71.html")
      << "the first push reads as before";
  EXPECT_EQ(HookPosts().size(), 1u);

  SetClockForTesting(clock + std::chrono::minutes(1));
  // The service and the channel are sent apart: wait for both before the stop.
  for (int i = 0; i < 2000 && (shop.PushPosts().size() < 2 || HookPosts().size() < 2); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ClickToStop();
  const auto posts = shop.PushPosts();
  ASSERT_EQ(posts.size(), 2u);
  std::string desp = posts[1].desp;
  std::replace(desp.begin(), desp.end(), '+', ' ');
  const std::string head = "购买链接：" + shop.BaseUrl() + "/71.html（此前一分钟内另有 ";
  ASSERT_EQ(desp.rfind(head, 0), 0u) << desp;
  const std::string count = desp.substr(head.size(), desp.find(' ', head.size()) - head.size());
  EXPECT_GE(std::stoi(count), 4) << "at least the alerts logged before the minute passed";
  EXPECT_EQ(desp.substr(head.size() + count.size()), " 次提醒未推送）");
  const auto hooks = HookPosts();
  ASSERT_EQ(hooks.size(), 2u);
  EXPECT_NE(hooks[1].body.find("\"note\":\"（此前一分钟内另有 " + count + " 次提醒未推送）\""),
            std::string::npos)
      << hooks[1].body;
}

}  // namespace
}  // namespace veltrane
