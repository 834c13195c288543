#include "probes/AlertActions.h"

#include "http/UrlEncoding.h"
#include "http/WebRequest.h"
#include "json/JsonDocument.h"
#include "monitor/EventLog.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorSession.h"
#include "monitor/WindowHandlers.h"
#include "probes/AlertSound.h"
#include "text/LogField.h"
#include "probes/PushChannels.h"
#include "probes/ServiceFailure.h"
#include "text/Encoding.h"
#include "text/ResponseDecoding.h"
#include "text/TimeUtilities.h"

namespace veltrane {

namespace {

// The clock tests can set, unlike the steady one of waits.
std::int64_t ClockMs() { return Now().time_since_epoch().count(); }

// Both the push service and the channels, once the push limit lets them.
void Push(MonitorSession& session, const std::string& pushTitle, const std::string& link) {
  int held = 0;
  if (!session.alertGate.TakePush(link, ClockMs(), held)) return;
  std::string note;
  if (held > 0) {
    note = SysText("（此前一分钟内另有 ") + std::to_string(held) + SysText(" 次提醒未推送）");
  }
  const std::string key = session.window.EditText(kPushKeyBox);
  // A user who pushes only through channels has no key; the service would
  // refuse every push.
  if (!key.empty() || session.settings.pushChannels.empty()) {
    SendPushMessage(session, key, pushTitle, link, note);
  }
  SendToPushChannels(session, pushTitle, link, note);
}

}  // namespace

void NoteNotBuyable(MonitorSession& session, std::uint64_t check, const std::string& link) {
  session.alertGate.NotBuyable(link, check);
}

void AnnounceStock(MonitorSession& session, std::uint64_t check, const std::string& logText,
                   const std::string& pushTitle, const std::string& link) {
  if (!session.alertGate.Buyable(link, check, ClockMs())) return;
  WriteLog(session, logText);
  // The browser opens once per run: finds by workers that were already
  // under way when the first one ended the run still log and push.
  if (session.window.IsChecked(kOpenBrowserBox) && session.run.ClaimBrowser()) {
    OpenAddress(session, link);
    session.run.StopForAlert();
  }
  if (session.window.IsChecked(kPlaySoundBox)) PlayAlertSound(session);
  session.window.ShowDesktopNotification(LogField(pushTitle), link);
  if (session.window.IsChecked(kSendPushBox)) Push(session, pushTitle, link);
}

void PlayAlertSound(MonitorSession& session) { session.window.PlayWav(AlertSoundWav()); }

void SendPushMessage(MonitorSession& session, const std::string& key, const std::string& pushTitle,
                     const std::string& link, const std::string& note) {
  static const std::string kLinkCaption = SysText("购买链接：");
  const std::string url =
      session.settings.pushServiceHost + "/" + PercentEncode(Utf8FromGbk(key)) + ".send";
  // The title is the shop's: fitted as in the log, so that it can neither
  // break nor reorder the lines of the message on the phone.
  const std::string body = "text=" + FormEncode(Utf8FromGbk(LogField(pushTitle))) +
                           "&desp=" + FormEncode(Utf8FromGbk(kLinkCaption + link + note));
  RequestOutcome outcome;
  // No redirect is followed: the address and the Referer carry the key, and
  // a redirect would hand both (and, for 307, the message) to another host.
  const std::string answer = WebRequest(
      url, {.method = 1,
            .bodyText = body,
            .noRedirect = true,
            .outcome = &outcome,
            .cancel = &session.run.Cancel(),
            .maxBodyBytes = static_cast<std::size_t>(session.settings.pushAnswerMaxBytes),
            .transport = &session.transport});
  std::string reason;
  if (!outcome.Succeeded()) {
    reason = FailureReason(outcome);
  } else {
    // The service answers {"code":0,...} when it took the message; anything
    // else in "code" is its refusal. An answer without one is taken as sent.
    JsonDocument document;
    // Only a number is quoted: it is the one part of the answer that cannot
    // carry text into the log.
    const int type = document.Parse(Utf8ToGbk(answer)) ? document.GetType("code") : kJsonMissing;
    if (type == kJsonInteger || type == kJsonDouble) {
      const std::string code = document.GetText("code");
      if (code != "0") reason = SysText("返回代码 ") + code;
    }
  }
  if (!reason.empty()) {
    static const std::string kPushFailed = SysText("微信推送失败（");
    WriteLog(session, kPushFailed + reason + SysText("）"));
  }
}

}  // namespace veltrane
