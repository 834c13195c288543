// The outbox on its own, against the shop simulator's /hook/ endpoints: what
// its end cuts off and says, what a channel far behind drops, and the
// spacing each service's documented rate limit asks for.

#include "push/PushOutbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "shopsim/ShopSimulator.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = PushChannel::Kind;
using namespace std::chrono_literals;

PushChannel Channel(Kind kind, std::string url, std::string chatId = {}) {
  PushChannel channel;
  channel.kind = kind;
  channel.url = std::move(url);
  channel.chatId = std::move(chatId);
  return channel;
}

PushMessage Message(const std::string& title) {
  return AlertPushMessage(SysText(title), SysText("https://item.jd.com/1.html"), {});
}

class PushOutboxTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(shop.Start()); }

  [[nodiscard]] std::string At(const std::string& path) const { return shop.BaseUrl() + path; }
  void Hang(const std::string& path) {
    ShopFault hang;
    hang.kind = ShopFaultKind::kHang;
    shop.SetFault({path, ""}, hang);
  }

  // An outbox over `channels` whose lines the test reads (UTF-8).
  std::unique_ptr<PushOutbox> Outbox(std::vector<PushChannel> channels,
                                     std::size_t queueLimit = kOutboxQueueLimit) {
    return std::make_unique<PushOutbox>(
        OutboxSetup{.serviceHost = shop.BaseUrl(),
                    .channels = std::move(channels),
                    .transport = &transport,
                    .maxAnswerBytes = 64 << 10,
                    .queueLimit = queueLimit,
                    .log = [lines = lines](const std::string& line) {
                      std::lock_guard lock(lines->mutex);
                      lines->text.push_back(Utf8FromGbk(line));
                    }});
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(lines->mutex);
    return lines->text;
  }
  // The titles a hook received, in the order they arrived.
  std::vector<std::string> TitlesAt(const std::string& path) {
    std::vector<std::string> titles;
    for (const RecordedRequest& r : shop.RequestsTo(path))
      titles.push_back(nlohmann::json::parse(r.body, nullptr, false).value("title", ""));
    return titles;
  }

  struct LogLines {
    std::mutex mutex;
    std::vector<std::string> text;
  };
  std::shared_ptr<LogLines> lines = std::make_shared<LogLines>();
  ShopSimulator shop;
  TransportSettings transport;
};

// The end waits for what can still go within the grace, and no longer: a
// silent channel's push in flight and pushes still waiting their turn are
// abandoned and named in one line, and in no line of their own.
TEST_F(PushOutboxTest, TheGraceCutsOffWhatIsLeftAndSaysSoInOneLine) {
  struct Case {
    const char* name;
    bool silentChannel;
    int alerts;
    std::string line;  // expected, empty: none
  };
  const std::vector<Case> cases = {
      {"everything goes within the grace", false, 1, ""},
      // The silent robot holds the first push in flight and the second in
      // its queue; the webhook took the first and waits a second before the
      // next, longer than the grace.
      {"a silent channel and a push waiting its turn", true, 2,
       "停止后的宽限时间已到，未送出的推送：钉钉 2 条，Webhook 1 条"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop.Reset();
    lines->text.clear();
    Hang("/hook/silent");
    std::vector<PushChannel> channels;
    if (c.silentChannel) channels.push_back(Channel(Kind::kDingTalk, At("/hook/silent")));
    channels.push_back(Channel(Kind::kWebhook, At("/hook/fast")));
    auto outbox = Outbox(channels);
    for (int i = 0; i < c.alerts; ++i) outbox->Post(Message("告警" + std::to_string(i)), {});
    // The webhook's first push is in before the end begins.
    for (int i = 0; i < 500 && outbox->Delivered() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(outbox->Delivered(), 1u);

    const auto start = Clock::now();
    outbox->Finish(Deadline::AfterMs(c.silentChannel ? 300 : 5000));
    const auto took = Clock::now() - start;
    EXPECT_LT(took, 3s) << "the end waited for the silent channel";
    EXPECT_EQ(Lines(), c.line.empty() ? std::vector<std::string>{} : std::vector{c.line});
    EXPECT_EQ(shop.RequestsTo("/hook/fast").size(), 1u);
    outbox->Post(Message("结束之后"), {});
    outbox.reset();
    EXPECT_EQ(shop.RequestsTo("/hook/fast").size(), 1u) << "nothing goes after the end";
  }
}

// A channel far behind keeps the newest pushes: the oldest are dropped,
// with one line however many go, and what it keeps goes in order, one a
// second.
TEST_F(PushOutboxTest, AChannelFarBehindDropsItsOldestWithOneLine) {
  ShopFault slow;
  slow.delay = 500ms;
  shop.SetFault({"/hook/slow", ""}, slow);
  auto outbox = Outbox({Channel(Kind::kWebhook, At("/hook/slow"))}, 3);
  const auto start = Clock::now();
  outbox->Post(Message("第1条"), {});
  // The first is in flight before the others come.
  for (int i = 0; i < 500 && shop.RequestsTo("/hook/slow").empty(); ++i)
    std::this_thread::sleep_for(10ms);
  for (int i = 2; i <= 10; ++i) outbox->Post(Message("第" + std::to_string(i) + "条"), {});
  ASSERT_TRUE(outbox->WaitIdle(Deadline::AfterMs(30'000)));
  const auto took = Clock::now() - start;
  EXPECT_EQ(TitlesAt("/hook/slow"),
            (std::vector<std::string>{"第1条", "第8条", "第9条", "第10条"}));
  EXPECT_EQ(Lines(), std::vector<std::string>{"Webhook推送积压超过 3 条，最早的推送已丢弃"});
  EXPECT_GE(took, 3s) << "three pushes after the first, each a second after the one before";
  EXPECT_EQ(outbox->Delivered(), 4u);
}

// Idle means done, failure lines included: a run that waits for the
// outbox before it ends (or reads the log) must find every failure named,
// however long the log takes to write one.
TEST_F(PushOutboxTest, AFailureIsInTheLogBeforeTheOutboxIsIdle) {
  ShopFault refused;
  refused.kind = ShopFaultKind::kHttpError;
  refused.status = 500;
  shop.SetFault({"/hook/refused", ""}, refused);
  PushOutbox outbox(OutboxSetup{.serviceHost = shop.BaseUrl(),
                                .channels = {Channel(Kind::kWebhook, At("/hook/refused"))},
                                .transport = &transport,
                                .maxAnswerBytes = 64 << 10,
                                .log = [lines = lines](const std::string& line) {
                                  std::this_thread::sleep_for(200ms);  // a slow log
                                  std::lock_guard lock(lines->mutex);
                                  lines->text.push_back(Utf8FromGbk(line));
                                }});
  outbox.Post(Message("失败的推送"), {});
  ASSERT_TRUE(outbox.WaitIdle(Deadline::AfterMs(30'000)));
  EXPECT_EQ(Lines(), std::vector<std::string>{"Webhook推送失败（HTTP 500）"});
  outbox.Finish(Deadline::AfterMs(0));
}

TEST(PushSpacing, FollowsEachServicesDocumentedLimit) {
  struct Case {
    const char* name;
    std::optional<PushChannel> channel;  // nullopt: the push service
    std::chrono::milliseconds spacing;
  };
  const std::vector<Case> cases = {
      {"push service", std::nullopt, 1000ms},
      {"dingtalk: 20 a minute", Channel(Kind::kDingTalk, "u"), 3000ms},
      {"feishu: 100 a minute, 5 a second", Channel(Kind::kFeishu, "u"), 600ms},
      {"telegram, a private chat", Channel(Kind::kTelegram, "u", "12345"), 1000ms},
      {"telegram, a group", Channel(Kind::kTelegram, "u", "-1001234567890"), 3000ms},
      {"telegram, a channel", Channel(Kind::kTelegram, "u", "@alerts"), 3000ms},
      {"bark", Channel(Kind::kBark, "u"), 1000ms},
      {"ntfy", Channel(Kind::kNtfy, "u"), 1000ms},
      {"webhook", Channel(Kind::kWebhook, "u"), 1000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PushSpacing(c.channel ? &*c.channel : nullptr), c.spacing);
  }
}

}  // namespace
}  // namespace veltrane
