/*
 * Sends one push and reduces its outcome to a single string, empty when the push was taken. Both
 * senders build a request, run it through the same blocking POST and judge it in two steps: the
 * request's outcome first, then, only if that succeeded, the refusal its answer may hold.
 * PushOutbox calls them on its destination threads and logs a non-empty result through
 * PushFailureLine, unless the push was abandoned.
 */
#include "push/PushSending.h"

#include <optional>

#include "http/FailureReason.h"
#include "http/WebRequest.h"
#include "push/ChannelAnswers.h"
#include "push/ChannelRequests.h"
#include "push/ServiceRequest.h"
#include "text/Encoding.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

// One POST and its answer; `outcome` says how it ended.
std::string Post(const std::string& url, std::string_view body, std::string_view headers,
                 bool defaultHeaders, const PushConnection& connection, RequestOutcome& outcome) {
  // With redirects off, a 3xx answer ends the request here and reaches the callers as a failed
  // outcome, since only a 2xx counts as success.
  return WebRequest(url, {.method = 1,
                          .bodyText = body,
                          .headers = headers,
                          .noRedirect = true,
                          .addDefaultHeaders = defaultHeaders,
                          .outcome = &outcome,
                          .cancel = connection.cancel,
                          .maxBodyBytes = connection.maxAnswerBytes,
                          .transport = connection.transport});
}

}  // namespace

std::string ChannelName(PushChannel::Kind kind) {
  using Kind = PushChannel::Kind;
  switch (kind) {
    case Kind::kDingTalk:
      return SysText("钉钉");
    case Kind::kFeishu:
      return SysText("飞书");
    case Kind::kBark:
      return "Bark";
    case Kind::kNtfy:
      return "ntfy";
    case Kind::kTelegram:
      return "Telegram";
    case Kind::kWebhook:
      break;
  }
  // A kind without a case of its own ends up here, as it does in BuildChannelRequest, so the
  // logged name matches the request sent.
  return "Webhook";
}

std::string ServiceName() { return SysText("微信"); }

std::string PushFailureLine(const std::string& name, const std::string& reason) {
  return name + SysText("推送失败（") + reason + SysText("）");
}

std::string SendServicePush(const std::string& host, const std::string& key,
                            const PushMessage& message, const PushConnection& connection) {
  const ServiceRequest request = BuildServiceRequest(host, key, message);
  RequestOutcome outcome;
  // This request passes no header lines of its own and relies on the defaults, which channel
  // requests turn off.
  const std::string answer = Post(request.url, request.body, {}, true, connection, outcome);
  if (!outcome.Succeeded()) return FailureReason(outcome);
  return ServiceRefusal(answer);
}

std::string SendChannelPush(const PushChannel& channel, const PushMessage& message,
                            const PushConnection& connection) {
  // Each push signs with the time it is sent at: one that waited behind
  // another must not carry a stale timestamp.
  const std::optional<ChannelRequest> request = BuildChannelRequest(channel, message, Now());
  // Only a DingTalk or Feishu channel with a secret can end here, before anything has been sent.
  if (!request) return SysText("签名失败");
  RequestOutcome outcome;
  // Without the default headers the address goes into no Referer either.
  const std::string answer =
      Post(request->url, request->body, request->headers, false, connection, outcome);
  if (!outcome.Succeeded()) return FailureReason(outcome);
  return ChannelRefusal(channel.kind, answer);
}

}  // namespace veltrane
