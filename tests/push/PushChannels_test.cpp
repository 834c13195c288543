// The push channels: the exact request each kind of channel sends (address,
// signature, headers, body), how a refusal is logged without any secret,
// and that a shop's title can break neither the JSON nor a header. Every
// request goes to the shop simulator's /hook/ endpoints on 127.0.0.1,
// through an outbox.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "push/HmacSignature.h"
#include "push/JsonStringLiteral.h"
#include "push/PushOutbox.h"
#include "push/PushSending.h"
#include "shopsim/ShopSimulator.h"
#include "text/Encoding.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

using Kind = PushChannel::Kind;
using namespace std::chrono_literals;

// The signatures below were computed for this instant, apart from the
// program, with the openssl command line:
//   printf '%s\n%s' 1700000000123 SEC0123456789abcdef |
//     openssl dgst -sha256 -hmac SEC0123456789abcdef -binary | base64
//   printf '' | openssl dgst -sha256 -hmac "$(printf '1700000000\nfeishuSecret42')" -binary |
//   base64
const DateTime kNow{1700000000123ms};
constexpr const char* kDingTalkSecret = "SEC0123456789abcdef";
// The Base64 signature as it stands in a query: %2B is "+" and %3D is "=". Left bare, a "+" could
// be read as a space there.
constexpr const char* kDingTalkSign = "V9VP5gL2WDsEZvZQHnbd9k4n%2Bp56ibcLMh%2BWKMZRQas%3D";
constexpr const char* kFeishuSecret = "feishuSecret42";
// This signature travels inside the JSON body, so its Base64 "=" stays as it is, unlike the one
// above.
constexpr const char* kFeishuSign = "YTlXtEzRqWIN7eNg7hN3amijJTcbXzqL5peBvmpIz3g=";

const std::string kTitle = "华为 Mate 60 有货";
// printf '%s' "$kTitle" | base64
const std::string kTitleBase64 = "5Y2O5Li6IE1hdGUgNjAg5pyJ6LSn";
const std::string kLink = "https://item.jd.com/100012043978.html";
const std::string kNote = "（此前一分钟内另有 2 次提醒未推送）";
// Label, link and note follow each other with nothing between them. The strings this one is built
// from must stay above it, since objects at namespace scope are initialised in the order of their
// definitions.
const std::string kText = "购买链接：" + kLink + kNote;
// The title and the text as one JSON string's contents.
const std::string kTitleAndText = kTitle + "\\n" + kText;

// Fields a kind has no use for stay empty, and the tests rely on that: an empty secret means an
// unsigned request, an empty token means no Authorization header.
PushChannel Channel(Kind kind, std::string url, std::string secret = {}, std::string token = {},
                    std::string chatId = {}) {
  PushChannel channel;
  channel.kind = kind;
  channel.url = std::move(url);
  channel.secret = std::move(secret);
  channel.token = std::move(token);
  channel.chatId = std::move(chatId);
  return channel;
}

class PushChannelsTest : public ::testing::Test {
 protected:
  // With the clock held at kNow the timestamps and signatures come out equal to the constants
  // above. If the shop does not start, the fatal assertion keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(shop.Start());
    SetClockForTesting(kNow);
  }
  // Gives the real clock back, so the fixed instant does not reach tests that run later in the
  // same process.
  void TearDown() override { SetClockForTesting(std::nullopt); }

  [[nodiscard]] std::string At(const std::string& path) const { return shop.BaseUrl() + path; }

  // Sends one alert (texts UTF-8, handed over as system text) through
  // `channels` by an outbox with the limits of a session's default
  // settings, and returns the log lines it wrote (UTF-8) once every channel
  // has answered.
  std::vector<std::string> Send(std::vector<PushChannel> channels,
                                const std::string& title = kTitle, const std::string& link = kLink,
                                const std::string& note = kNote) {
    // The limits come from default settings rather than from numbers written here, so the
    // oversized answer further down is measured against the default limit.
    const Settings defaults;
    TransportSettings transport;
    transport.SetMaxBodyBytes(static_cast<std::size_t>(defaults.maxBodyBytes));
    transport.SetRequestDeadlineSeconds(static_cast<int>(defaults.requestDeadlineSeconds));
    // The log callback shares ownership of the list and its mutex, so both live as long as the
    // callback does. The mutex is needed because a line may be written on another thread than the
    // one reading the list.
    auto log = std::make_shared<std::vector<std::string>>();
    auto logMutex = std::make_shared<std::mutex>();
    // The outbox gets only a pointer to `transport`, which therefore has to be declared before it
    // and destroyed after it.
    PushOutbox outbox({.serviceHost = shop.BaseUrl(),
                       .channels = std::move(channels),
                       .transport = &transport,
                       .maxAnswerBytes = static_cast<std::size_t>(defaults.pushAnswerMaxBytes),
                       .queueLimit = kOutboxQueueLimit,
                       .log = [log, logMutex](const std::string& line) {
                         std::lock_guard lock(*logMutex);
                         // Log lines arrive in GBK and are converted here, so that tests can
                         // compare them with UTF-8 literals.
                         log->push_back(Utf8FromGbk(line));
                       }});
    outbox.Post(AlertPushMessage(SysText(title), SysText(link), SysText(note)), std::nullopt);
    // Waiting has to come before Finish, whose grace of zero would cut off a push still under way.
    // This is EXPECT and not ASSERT because a fatal gtest assertion cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(outbox.WaitIdle(Deadline::AfterMs(30'000))) << "a channel did not answer";
    outbox.Finish(Deadline::AfterMs(0));
    // The copy to return is made before the lock is released, so a line cannot be added in the
    // middle of it.
    std::lock_guard lock(*logMutex);
    return *log;
  }

  [[nodiscard]] std::vector<RecordedRequest> Hooks() const { return shop.RequestsTo("/hook/"); }

  ShopSimulator shop;
};

// Sends one alert per case through a single channel and compares the recorded request with the
// expected one. Bodies are compared as exact text, so a change in the order of JSON members fails
// here even though the JSON would mean the same.
TEST_F(PushChannelsTest, EachKindSendsTheRequestItsServiceDocuments) {
  struct Case {
    const char* name;
    Kind kind;
    std::string path;  // of the channel's address at the shop, with its query
    std::string secret;
    std::string token;
    std::string chatId;
    std::string note;
    std::string answer;  // what the service answers; empty: the simulator's default
    // Expected:
    std::string sentPath;
    std::string sentQuery;
    HeaderList headers;
    std::vector<std::string> absentHeaders;
    std::string body;
  };
  const HeaderList json = {{"Content-Type", "application/json"}};
  const std::string dingTalkBody =
      R"({"msgtype":"text","text":{"content":")" + kTitleAndText + R"("}})";
  // Has no opening brace, because the signed form puts its timestamp and signature ahead of these
  // members. The plain case adds just "{", the signed one adds
  // {"timestamp":"1700000000","sign":"...", in front.
  const std::string feishuMessage =
      R"("msg_type":"text","content":{"text":")" + kTitleAndText + R"("}})";
  // DingTalk gets the instant in milliseconds, 1700000000123, while the signed Feishu body carries
  // the same instant in whole seconds, 1700000000.
  const std::string signedQuery = std::string("timestamp=1700000000123&sign=") + kDingTalkSign;
  // The title is not ASCII, so it goes into its header as a Base64 encoded word marked UTF-8. The
  // text needs no such wrapping, as it is the request's body.
  const HeaderList ntfyHeaders = {{"Content-Type", "text/plain; charset=utf-8"},
                                  {"Title", "=?UTF-8?B?" + kTitleBase64 + "?="},
                                  {"Click", kLink}};
  HeaderList ntfyWithToken = ntfyHeaders;
  ntfyWithToken.push_back({"Authorization", "Bearer tk_AbC123"});
  const std::vector<Case> cases = {
      {"dingtalk",
       Kind::kDingTalk,
       "/hook/ding/robot/send?access_token=tok123",
       "",
       "",
       "",
       kNote,
       "",
       "/hook/ding/robot/send",
       "access_token=tok123",
       json,
       {},
       dingTalkBody},
      {"dingtalk signed",
       Kind::kDingTalk,
       "/hook/ding/robot/send?access_token=tok123",
       kDingTalkSecret,
       "",
       "",
       kNote,
       "",
       "/hook/ding/robot/send",
       "access_token=tok123&" + signedQuery,
       json,
       {},
       dingTalkBody},
      {"dingtalk signed, address without a query",
       Kind::kDingTalk,
       "/hook/ding/plain",
       kDingTalkSecret,
       "",
       "",
       kNote,
       "",
       "/hook/ding/plain",
       signedQuery,
       json,
       {},
       dingTalkBody},
      {"feishu",
       Kind::kFeishu,
       "/hook/feishu/v2/hook/abc",
       "",
       "",
       "",
       kNote,
       "",
       "/hook/feishu/v2/hook/abc",
       "",
       json,
       {},
       "{" + feishuMessage},
      {"feishu signed",
       Kind::kFeishu,
       "/hook/feishu/v2/hook/abc",
       kFeishuSecret,
       "",
       "",
       kNote,
       "",
       "/hook/feishu/v2/hook/abc",
       "",
       json,
       {},
       std::string(R"({"timestamp":"1700000000","sign":")") + kFeishuSign + "\"," + feishuMessage},
      {"bark",
       Kind::kBark,
       "/hook/bark/DeviceKey123",
       "",
       "",
       "",
       kNote,
       R"({"code":200,"message":"success"})",
       "/hook/bark/DeviceKey123",
       "",
       json,
       {},
       R"({"title":")" + kTitle + R"(","body":")" + kText + R"(","url":")" + kLink + R"("})"},
      {"ntfy",
       Kind::kNtfy,
       "/hook/ntfy/alerts",
       "",
       "",
       "",
       kNote,
       "",
       "/hook/ntfy/alerts",
       "",
       ntfyHeaders,
       {"Authorization"},
       kText},
      {"ntfy with a token",
       Kind::kNtfy,
       "/hook/ntfy/alerts",
       "",
       "tk_AbC123",
       "",
       kNote,
       "",
       "/hook/ntfy/alerts",
       "",
       ntfyWithToken,
       {},
       kText},
      // A token with "/", "?" and "#" stays one path segment; ":" is kept.
      {"telegram",
       Kind::kTelegram,
       "/hook/tg/",
       "",
       "123456:AB/C?D#E",
       "-1001234567890",
       kNote,
       "",
       "/hook/tg/bot123456:AB%2FC%3FD%23E/sendMessage",
       "",
       json,
       {},
       R"({"chat_id":"-1001234567890","text":")" + kTitleAndText +
           R"(","disable_web_page_preview":false})"},
      {"webhook with a note",
       Kind::kWebhook,
       "/hook/generic?k=v",
       "",
       "",
       "",
       kNote,
       "",
       "/hook/generic",
       "k=v",
       json,
       {},
       R"({"title":")" + kTitle + R"(","link":")" + kLink + R"(","note":")" + kNote + R"("})"},
      {"webhook without a note",
       Kind::kWebhook,
       "/hook/generic",
       "",
       "",
       "",
       "",
       "",
       "/hook/generic",
       "",
       json,
       {},
       R"({"title":")" + kTitle + R"(","link":")" + kLink + R"("})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the requests of the case before; without it the count of one below would fail from
    // the second case on. The answer is set after the reset so that it holds for this case.
    shop.Reset();
    if (!c.answer.empty()) shop.SetHookAnswer(200, c.answer);
    const auto log =
        Send({Channel(c.kind, At(c.path), c.secret, c.token, c.chatId)}, kTitle, kLink, c.note);
    // gtest evaluates the streamed message only when the check fails, so `front()` is reached only
    // with a line in the log.
    EXPECT_TRUE(log.empty()) << log.front();
    const auto sent = Hooks();
    // Fatal, because the next line reads the first element, which an empty list does not have.
    ASSERT_EQ(sent.size(), 1u);
    const RecordedRequest& r = sent[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, c.sentPath);
    EXPECT_EQ(r.query, c.sentQuery);
    // Looks only at the headers the case names; an extra header passes unless it is listed as
    // absent or is among the names checked below.
    for (const auto& [name, value] : c.headers) EXPECT_EQ(r.Header(name), value) << name;
    for (const std::string& name : c.absentHeaders) EXPECT_FALSE(r.HasHeader(name)) << name;
    // The address holds secrets: it goes into no Referer, and nothing of the
    // program's browser disguise is sent.
    for (const char* name : {"Referer", "Cookie", "Accept-Language"})
      EXPECT_FALSE(r.HasHeader(name)) << name;
    EXPECT_EQ(r.Header("User-Agent"), "Veltrane");
    EXPECT_EQ(r.body, c.body);
  }
}

// Each channel is sent on its own, so their order is not kept; each one
// gets the alert once.
TEST_F(PushChannelsTest, EveryChannelIsSentOnce) {
  // The last argument limits this answer to the Bark path. Bark counts as delivered only when the
  // answer's code is 200, and the other three channels keep the default answer.
  shop.SetHookAnswer(200, R"({"code":200})", "application/json", "/hook/3-bark");
  // Numbered so that the list is already in sorted order. The received paths can then be sorted
  // and compared with it directly, which shows a missing push as well as a repeated one.
  const std::vector<std::string> paths = {"/hook/1-webhook", "/hook/2-ntfy", "/hook/3-bark",
                                          "/hook/4-dingtalk"};
  const auto log =
      Send({Channel(Kind::kWebhook, At(paths[0])), Channel(Kind::kNtfy, At(paths[1])),
            Channel(Kind::kBark, At(paths[2])), Channel(Kind::kDingTalk, At(paths[3]))});
  EXPECT_TRUE(log.empty());
  std::vector<std::string> sent;
  for (const RecordedRequest& r : Hooks()) sent.push_back(r.path);
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, paths);
}

TEST_F(PushChannelsTest, NoChannelsSendNothing) {
  EXPECT_TRUE(Send({}).empty());
  // Counts requests to the whole shop, not only those to its hooks.
  EXPECT_EQ(shop.RequestCount(), 0u);
}

// A failing channel is named with the program's own reason, never with its
// address, secret or the service's words, and the next channel still goes.
TEST_F(PushChannelsTest, AFailingChannelIsNamedWithoutItsSecretsAndTheNextStillGoes) {
  const std::string secret = "SECsecretValue";
  const std::string token = "777:tokenValue";
  // A case makes the service fail either by its answer (`status` and `answer`) or by a `fault` in
  // the connection or the reply.
  struct Case {
    const char* name;
    Kind kind;
    int status;
    std::string answer;
    std::optional<ShopFault> fault;
    std::string line;  // expected; empty: the channel took the message
  };
  // A 307 asks the client to repeat the same method and body at the new address. Following it
  // would deliver the alert to /hook/stolen, which the last check of the loop would see.
  ShopFault redirect;
  redirect.kind = ShopFaultKind::kRedirect;
  redirect.status = 307;
  redirect.location = At("/hook/stolen");
  // A connection closed before any reply is what libcurl reports as error 52, the number in the
  // expected line.
  ShopFault closed;
  closed.kind = ShopFaultKind::kCloseWithoutAnswer;
  // Well-formed JSON with errcode 0, padded with 70 << 10 = 71,680 characters. Its content alone
  // would count as success, so only its size can make the push fail.
  const std::string oversized = R"({"errcode":0,"pad":")" + std::string(70 << 10, 'x') + "\"}";
  // The service repeats the channel's secrets in its own message. The expected lines carry just
  // the numeric code, which shows that this text is not passed on.
  const std::string leak = R"("errmsg":"SECsecretValue 777:tokenValue leaked")";
  // The HTTP status is judged before the answer: Telegram's 401 is logged as "HTTP 401" although
  // the body has an error_code too. Within a 200 answer a code counts only as a number, so
  // DingTalk's "310000" in quotes is no refusal, while Feishu's 0.0 is a zero and means success.
  const std::vector<Case> cases = {
      {"status 500", Kind::kDingTalk, 500, "", {}, "钉钉推送失败（HTTP 500）"},
      {"dingtalk refusal",
       Kind::kDingTalk,
       200,
       R"({"errcode":310000,)" + leak + "}",
       {},
       "钉钉推送失败（返回代码 310000）"},
      {"a code as text is no number", Kind::kDingTalk, 200, R"({"errcode":"310000"})", {}, ""},
      {"feishu refusal",
       Kind::kFeishu,
       200,
       R"({"code":19021,)" + leak + "}",
       {},
       "飞书推送失败（返回代码 19021）"},
      {"older feishu refusal",
       Kind::kFeishu,
       200,
       R"({"StatusCode":9499,)" + leak + "}",
       {},
       "飞书推送失败（返回代码 9499）"},
      {"feishu taken", Kind::kFeishu, 200, R"({"StatusCode":0,"code":0.0})", {}, ""},
      {"bark refusal",
       Kind::kBark,
       200,
       R"({"code":400,)" + leak + "}",
       {},
       "Bark推送失败（返回代码 400）"},
      {"bark wants 200", Kind::kBark, 200, R"({"code":0})", {}, "Bark推送失败（返回代码 0）"},
      {"telegram refusal",
       Kind::kTelegram,
       200,
       R"({"ok":false,"error_code":403,"description":"777:tokenValue"})",
       {},
       "Telegram推送失败（返回代码 403）"},
      {"telegram refusal without a code",
       Kind::kTelegram,
       200,
       R"({"ok":false,"error_code":"x","description":"777:tokenValue"})",
       {},
       "Telegram推送失败（返回失败）"},
      {"telegram status",
       Kind::kTelegram,
       401,
       R"({"ok":false,"error_code":401})",
       {},
       "Telegram推送失败（HTTP 401）"},
      {"ntfy reads the status alone", Kind::kNtfy, 200, R"({"code":40301,"ok":false})", {}, ""},
      {"ntfy status", Kind::kNtfy, 403, "", {}, "ntfy推送失败（HTTP 403）"},
      {"a redirect is not followed", Kind::kWebhook, 200, "", redirect,
       "Webhook推送失败（HTTP 307）"},
      {"no answer", Kind::kDingTalk, 200, "", closed, "钉钉推送失败（连接失败，libcurl 错误 52）"},
      {"an answer past the limit",
       Kind::kDingTalk,
       200,
       oversized,
       {},
       "钉钉推送失败（答案超过大小上限）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop.Reset();
    // A case with status 200 and no answer of its own, such as the redirect, keeps the simulator's
    // default answer. Answer and fault are both tied to /hook/bad, so the second channel is not
    // touched by them.
    if (!c.answer.empty() || c.status != 200)
      shop.SetHookAnswer(c.status, c.answer, "application/json", "/hook/bad");
    if (c.fault) shop.SetFault({"/hook/bad", ""}, *c.fault);
    // The address itself holds a secret in its query, so a log line that quoted the address would
    // be caught below.
    PushChannel failing = Channel(c.kind, At("/hook/bad/send?access_token=ACCESStokenValue"));
    if (c.kind == Kind::kDingTalk || c.kind == Kind::kFeishu) failing.secret = secret;
    if (c.kind == Kind::kNtfy) failing.token = token;
    // Built anew without the path and query, because for Telegram the configured address is only a
    // base: the program appends the bot token and /sendMessage to it.
    if (c.kind == Kind::kTelegram) failing = Channel(c.kind, At("/hook/bad"), "", token, "42");
    const auto log = Send({failing, Channel(Kind::kWebhook, At("/hook/next"))});
    // The comparison covers the whole log, so a failure must give exactly one line and the webhook
    // after it none.
    EXPECT_EQ(log, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    for (const std::string& line : log) {
      // The host and the path are searched for as well as the secrets, so even a part of the
      // address in a line fails the test.
      for (const std::string& hidden :
           {secret, token, std::string("ACCESStokenValue"), std::string("127.0.0.1"),
            std::string("/hook"), std::string("leaked")}) {
        EXPECT_EQ(line.find(hidden), std::string::npos) << line;
      }
    }
    EXPECT_EQ(shop.RequestsTo("/hook/next").size(), 1u) << "the next channel goes all the same";
    EXPECT_TRUE(shop.RequestsTo("/hook/stolen").empty());
  }
}

// The title comes from a shop's page: quotes, a backslash, line breaks and
// control characters arrive inside valid JSON as they were, and as spaces in
// a header, where they could otherwise start a header of their own. The link
// is the program's, but gets the same care.
TEST_F(PushChannelsTest, AHostileTitleCannotBreakTheJsonNorAHeader) {
  // Line breaks, a tab, a right-to-left override and a zero-width space
  // from the shop: the message carries them as spaces, as the log does.
  const std::string title = "新品 \"Pro\\Max\"\r\n第二行\t手机😷\u202Egnp.exe\u200B";
  // Each replaced character becomes one space and runs are not merged: the carriage return and
  // line feed give two spaces, the tab one, the override one, and the zero-width space leaves the
  // one at the end. The quotes, the backslash and the emoji stay.
  const std::string fitted = "新品 \"Pro\\Max\"  第二行 手机😷 gnp.exe ";
  // Unlike the title, the link keeps its line break in the JSON bodies, where escaping makes it
  // harmless to the syntax; only in a header does it turn into spaces.
  const std::string link = "https://item.jd.com/1.html\r\nX-Injected: yes";
  const std::string text = "购买链接：" + link;
  // Bark needs a code of 200 to count as delivered, and the empty log expected below depends on
  // it.
  shop.SetHookAnswer(200, R"({"code":200})", "application/json", "/hook/bark");
  const auto log = Send({Channel(Kind::kDingTalk, At("/hook/ding"), kDingTalkSecret),
                         Channel(Kind::kFeishu, At("/hook/feishu"), kFeishuSecret),
                         Channel(Kind::kBark, At("/hook/bark")),
                         Channel(Kind::kTelegram, At("/hook/tg"), "", "1:x", "@chan\"nel"),
                         Channel(Kind::kWebhook, At("/hook/webhook")),
                         Channel(Kind::kNtfy, At("/hook/ntfy"), "", "tok\r\nX-Injected: yes")},
                        title, link, "");
  EXPECT_TRUE(log.empty());
  // In the order of the channels, whatever order they arrived in.
  std::vector<RecordedRequest> sent;
  // Fixes the positions the checks below rely on: `sent[i]` belongs to `members[i]`, `sent[4]` is
  // the webhook and `sent[5]` is ntfy.
  for (const char* path :
       {"/hook/ding", "/hook/feishu", "/hook/bark", "/hook/tg", "/hook/webhook", "/hook/ntfy"}) {
    const auto arrived = shop.RequestsTo(path);
    // Fatal, since a missing request would shift the positions of those after it.
    ASSERT_EQ(arrived.size(), 1u) << path;
    sent.push_back(arrived[0]);
  }
  // Six in all, so nothing went to a hook outside the list above.
  ASSERT_EQ(Hooks().size(), 6u);
  struct Expected {
    const char* member;  // JSON pointer
    std::string value;
  };
  // One entry for each channel that sends JSON. ntfy has none, as its body is plain text, and is
  // checked on its own after the loop.
  const std::vector<std::vector<Expected>> members = {
      {{"/text/content", fitted + "\n" + text}},
      {{"/content/text", fitted + "\n" + text}, {"/sign", kFeishuSign}},
      {{"/title", fitted}, {"/body", text}, {"/url", link}},
      {{"/chat_id", "@chan\"nel"}, {"/text", fitted + "\n" + text}},
      {{"/title", fitted}, {"/link", link}},
  };
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(sent[i].path);
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // line reports together with the body.
    const auto body = nlohmann::json::parse(sent[i].body, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << sent[i].body;
    // A member that is missing reads as an empty string, so it shows up as a mismatch instead of
    // ending the test with an exception.
    for (const Expected& e : members[i])
      EXPECT_EQ(body.value(nlohmann::json::json_pointer(e.member), std::string()), e.value)
          << e.member;
  }
  // The alert has no note, and the webhook's body then leaves the member out instead of sending it
  // empty.
  EXPECT_FALSE(nlohmann::json::parse(sent[4].body, nullptr, false).contains("note"));
  const RecordedRequest& ntfy = sent[5];
  EXPECT_EQ(ntfy.body, text);
  // printf '%s' '新品 "Pro\Max"  第二行 手机😷 gnp.exe ' | base64
  EXPECT_EQ(ntfy.Header("Title"),
            "=?UTF-8?B?5paw5ZOBICJQcm9cTWF4IiAg56ys5LqM6KGMIOaJi+acuvCfmLcgZ25wLmV4ZSA=?=");
  // Carriage return and line feed become a space each, hence the two spaces; the rest of the link
  // stays in the value of this one header.
  EXPECT_EQ(ntfy.Header("Click"), "https://item.jd.com/1.html  X-Injected: yes");
  EXPECT_EQ(ntfy.Header("Authorization"), "Bearer tok  X-Injected: yes");
  // Had a line break survived in the link or the token, the text after it would have arrived as
  // this header.
  for (const RecordedRequest& r : sent) EXPECT_FALSE(r.HasHeader("X-Injected")) << r.path;
}

TEST(PushChannelsParts, HmacSha256MatchesRfc4231) {
  struct Case {
    std::string key;
    std::string data;
    const char* hex;
  };
  const std::vector<Case> cases = {
      // RFC 4231, test case 2.
      {"Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      // A key longer than the block is hashed first (RFC 4231, test case 6).
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const Case& c : cases) {
    // The result has to be tested before it is dereferenced below, since it can be empty.
    const auto digest = HmacSha256(c.key, c.data);
    ASSERT_TRUE(digest);
    std::string hex;
    for (const char byte : *digest) {
      static constexpr char kDigits[] = "0123456789abcdef";
      // The cast matters where char is signed: the byte 0xdc would be -36, and shifting it by 4
      // would index the digits at -3. As unsigned it gives 13 and then 12, "dc".
      hex += kDigits[static_cast<unsigned char>(byte) >> 4];
      hex += kDigits[static_cast<unsigned char>(byte) & 15];
    }
    EXPECT_EQ(hex, c.hex);
  }
}

TEST(PushChannelsParts, JsonStringsEscapeWhatJsonForbidsAndStayUtf8) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string expected;
  };
  // Invalid UTF-8 becomes U+FFFD (EF BF BD), once per bad byte, so the two bytes of a cut
  // character give two of them. The string with control characters passes its length, 3, because
  // it ends in a zero byte. "a\xff" and "b" are separate literals because b would otherwise be
  // read as another hex digit.
  const std::vector<Case> cases = {
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {"other controls", std::string("\x01\x1f\0", 3), R"("\u0001\u001F\u0000")"},
      {"what JSON allows stays", "/\x7f 中文 ✓", "\"/\x7f 中文 ✓\""},
      {"a stray byte",
       "a\xff"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"a cut character", "\xe4\xb8", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string literal = JsonStringLiteral(c.utf8);
    EXPECT_EQ(literal, c.expected);
    // Has a second JSON implementation accept the literal, so the expected text in the table is
    // itself checked to be valid JSON.
    EXPECT_TRUE(nlohmann::json::accept(literal)) << literal;
  }
}

}  // namespace
}  // namespace veltrane
