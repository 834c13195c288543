#include "probes/AlertActions.h"

#include <optional>

#include "monitor/EventLog.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorSession.h"
#include "monitor/WindowHandlers.h"
#include "probes/AlertSound.h"
#include "push/PushMessage.h"
#include "text/Encoding.h"
#include "text/LogField.h"
#include "text/TimeUtilities.h"

namespace veltrane {

namespace {

// The clock tests can set, unlike the steady one of waits.
std::int64_t ClockMs() { return Now().time_since_epoch().count(); }

// Hands the push to the outbox, once the push limit lets it: to the push
// service and every channel. The check goes on at once; the outbox sends.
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
  std::optional<std::string> serviceKey;
  if (!key.empty() || session.settings.pushChannels.empty()) serviceKey = key;
  session.outbox.Post(AlertPushMessage(pushTitle, link, note), serviceKey);
}

}  // namespace

void NoteNotBuyable(MonitorSession& session, std::uint64_t check, const std::string& link) {
  session.alertGate.NotBuyable(link, check);
}

void AnnounceStock(MonitorSession& session, std::uint64_t check, LogEntry entry,
                   const std::string& pushTitle) {
  const std::string link = entry.link;
  if (!session.alertGate.Buyable(link, check, ClockMs())) return;
  WriteLogEntry(session, std::move(entry));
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

}  // namespace veltrane
