#include "push/ChannelRequests.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "http/Base64.h"
#include "http/UrlEncoding.h"
#include "push/HmacSignature.h"
#include "push/JsonStringLiteral.h"

namespace veltrane {
namespace {

using Kind = PushChannel::Kind;

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kJsonType = "Content-Type: application/json";
// Without the defaults of WebRequest the request would carry no agent at
// all, which some gateways in front of webhooks refuse.
constexpr std::string_view kUserAgent = "User-Agent: Veltrane";

// Each control character and DEL becomes a space: the text stays readable
// and can neither end the header line nor start another one.
std::string HeaderValue(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return out;
}

std::string Headers(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    if (line.empty()) continue;
    if (!out.empty()) out += kLineBreak;
    out += line;
  }
  return out;
}

std::string JsonHeaders() { return Headers({kJsonType, kUserAgent}); }

std::string TitleAndText(const PushMessage& message) {
  return JsonStringLiteral(message.title + "\n" + message.text);
}

std::int64_t MillisecondsOf(DateTime now) { return now.time_since_epoch().count(); }

std::optional<ChannelRequest> DingTalk(const PushChannel& channel, const PushMessage& message,
                                       DateTime now) {
  ChannelRequest request{channel.url, JsonHeaders(),
                         R"({"msgtype":"text","text":{"content":)" + TitleAndText(message) + "}}"};
  if (!channel.secret.empty()) {
    const std::string timestamp = std::to_string(MillisecondsOf(now));
    const auto digest = HmacSha256(channel.secret, timestamp + "\n" + channel.secret);
    if (!digest) return std::nullopt;
    request.url += channel.url.find('?') == std::string::npos ? '?' : '&';
    request.url += "timestamp=" + timestamp + "&sign=" + PercentEncode(Base64Encode(*digest));
  }
  return request;
}

std::optional<ChannelRequest> Feishu(const PushChannel& channel, const PushMessage& message,
                                     DateTime now) {
  std::string signature;
  if (!channel.secret.empty()) {
    const std::string timestamp = std::to_string(MillisecondsOf(now) / 1000);
    // Feishu signs nothing under a key made of the time and the secret.
    const auto digest = HmacSha256(timestamp + "\n" + channel.secret, {});
    if (!digest) return std::nullopt;
    signature = R"("timestamp":")" + timestamp + R"(","sign":)" +
                JsonStringLiteral(Base64Encode(*digest)) + ",";
  }
  return ChannelRequest{
      channel.url, JsonHeaders(),
      "{" + signature + R"("msg_type":"text","content":{"text":)" + TitleAndText(message) + "}}"};
}

ChannelRequest Bark(const PushChannel& channel, const PushMessage& message) {
  return {channel.url, JsonHeaders(),
          R"({"title":)" + JsonStringLiteral(message.title) + R"(,"body":)" +
              JsonStringLiteral(message.text) + R"(,"url":)" + JsonStringLiteral(message.link) +
              "}"};
}

// ntfy takes the message as the body and its details as headers; a header
// is ASCII, so the title goes as an RFC 2047 encoded word, which ntfy
// decodes.
ChannelRequest Ntfy(const PushChannel& channel, const PushMessage& message) {
  const std::string title = HeaderValue(message.title);
  const std::string link = HeaderValue(message.link);
  const std::string token = HeaderValue(channel.token);
  return {channel.url,
          Headers({"Content-Type: text/plain; charset=utf-8", kUserAgent,
                   title.empty() ? "" : "Title: =?UTF-8?B?" + Base64Encode(title) + "?=",
                   link.empty() ? "" : "Click: " + link,
                   token.empty() ? "" : "Authorization: Bearer " + token}),
          message.text};
}

ChannelRequest Telegram(const PushChannel& channel, const PushMessage& message) {
  std::string host = channel.url;
  while (host.ends_with('/')) host.pop_back();
  // The token is one path segment: nothing in it may end the segment or
  // start a query. Its ":" is allowed in a segment and kept as the Bot API
  // writes it.
  return {host + "/bot" + PercentEncode(channel.token, ":") + "/sendMessage", JsonHeaders(),
          R"({"chat_id":)" + JsonStringLiteral(channel.chatId) + R"(,"text":)" +
              TitleAndText(message) + R"(,"disable_web_page_preview":false})"};
}

ChannelRequest Webhook(const PushChannel& channel, const PushMessage& message) {
  std::string body = R"({"title":)" + JsonStringLiteral(message.title) + R"(,"link":)" +
                     JsonStringLiteral(message.link);
  if (!message.note.empty()) body += R"(,"note":)" + JsonStringLiteral(message.note);
  return {channel.url, JsonHeaders(), body + "}"};
}

}  // namespace

std::optional<ChannelRequest> BuildChannelRequest(const PushChannel& channel,
                                                  const PushMessage& message, DateTime now) {
  switch (channel.kind) {
    case Kind::kDingTalk:
      return DingTalk(channel, message, now);
    case Kind::kFeishu:
      return Feishu(channel, message, now);
    case Kind::kBark:
      return Bark(channel, message);
    case Kind::kNtfy:
      return Ntfy(channel, message);
    case Kind::kTelegram:
      return Telegram(channel, message);
    case Kind::kWebhook:
      break;
  }
  return Webhook(channel, message);
}

}  // namespace veltrane
