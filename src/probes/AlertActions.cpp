#include "probes/AlertActions.h"

#include "http/UrlEncoding.h"
#include "http/WebRequest.h"
#include "monitor/EventLog.h"
#include "monitor/Globals.h"
#include "monitor/MonitorRun.h"
#include "monitor/WindowHandlers.h"
#include "probes/AlertSound.h"
#include "text/Encoding.h"

namespace veltrane {

void AnnounceStock(const std::string& logText, const std::string& pushTitle,
                   const std::string& link) {
  Globals& g = TheGlobals();
  WriteLog(logText);
  if (g.window.IsChecked(Control::选择框1)) {
    OpenAddress(link);
    RequestRunStop();
    // At once, so that the monitor hands out no further pass while the stop
    // thread gets going.
    g.isRunning = 0;
  }
  if (g.window.IsChecked(Control::选择框2)) PlayAlertSound();
  if (g.window.IsChecked(Control::选择框3))
    SendPushMessage(g.window.EditText(Control::编辑框5), pushTitle, link);
}

void PlayAlertSound() { TheGlobals().window.PlayWav(AlertSoundWav()); }

void SendPushMessage(const std::string& key, const std::string& pushTitle,
                     const std::string& link) {
  static const std::string kLinkCaption = SysText("购买链接：");
  const std::string url =
      TheGlobals().settings.pushServiceHost + "/" + PercentEncode(Utf8FromGbk(key)) + ".send";
  const std::string body = "text=" + FormEncode(Utf8FromGbk(pushTitle)) +
                           "&desp=" + FormEncode(Utf8FromGbk(kLinkCaption + link));
  (void)WebRequest(url, {.method = 1, .bodyText = body});
}

}  // namespace veltrane
