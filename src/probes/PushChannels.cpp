#include "probes/PushChannels.h"

#include "http/WebRequest.h"
#include "monitor/EventLog.h"
#include "monitor/MonitorSession.h"
#include "probes/ChannelAnswers.h"
#include "probes/ChannelRequests.h"
#include "text/LogField.h"
#include "probes/ServiceFailure.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

using Kind = PushChannel::Kind;

std::string ChannelName(Kind kind) {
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
  return "Webhook";
}

// The reason the channel did not take the message (system text), or empty.
std::string SendToChannel(MonitorSession& session, const PushChannel& channel,
                          const PushMessage& message) {
  // Each channel signs with the time it is sent at: one that waits for a
  // slow channel before it must not carry a stale timestamp.
  const std::optional<ChannelRequest> request = BuildChannelRequest(channel, message, Now());
  if (!request) return SysText("签名失败");
  RequestOutcome outcome;
  // No redirect is followed: the address carries the channel's secrets, and
  // a redirect would hand it (and, for 307, the message) to another host.
  // Without the default headers the address goes into no Referer either.
  const std::string answer = WebRequest(
      request->url, {.method = 1,
                     .bodyText = request->body,
                     .headers = request->headers,
                     .noRedirect = true,
                     .addDefaultHeaders = false,
                     .outcome = &outcome,
                     .cancel = &session.run.Cancel(),
                     .maxBodyBytes = static_cast<std::size_t>(session.settings.pushAnswerMaxBytes),
                     .transport = &session.transport});
  if (!outcome.Succeeded()) return FailureReason(outcome);
  return ChannelRefusal(channel.kind, answer);
}

}  // namespace

void SendToPushChannels(MonitorSession& session, const std::string& pushTitle,
                        const std::string& link, const std::string& note) {
  if (session.settings.pushChannels.empty()) return;
  static const std::string kLinkCaption = SysText("购买链接：");
  // The title is the shop's: fitted as in the log, so that it can neither
  // break nor reorder the lines of a message, nor hide part of one.
  const PushMessage message{Utf8FromGbk(LogField(pushTitle)),
                            Utf8FromGbk(kLinkCaption + link + note), Utf8FromGbk(link),
                            Utf8FromGbk(note)};
  for (const PushChannel& channel : session.settings.pushChannels) {
    const std::string reason = SendToChannel(session, channel, message);
    if (!reason.empty()) {
      // The name and the program's own reason only: the address, the
      // secrets and the answer's text stay out of the log.
      WriteLog(session, ChannelName(channel.kind) + SysText("推送失败（") + reason + SysText("）"));
    }
  }
}

}  // namespace veltrane
