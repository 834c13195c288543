#include "monitor/WindowHandlers.h"

#include "monitor/BrowserOpener.h"
#include "monitor/EventLog.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorSession.h"
#include "monitor/PromoLink.h"
#include "text/Encoding.h"

namespace veltrane {

void OnWindowCreated(MonitorSession& g) {
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    g.provinceNames[i] = SysText(kRegionTable[i].provinceName);
    g.jdAreaCodes[i] = SysText(kRegionTable[i].jdAreaCode);
    g.tmallAreaIds[i] = SysText(kRegionTable[i].tmallAreaId);
  }
  for (const std::string& name : g.provinceNames) g.window.AddComboItem(Control::组合框1, name);
  g.window.SelectComboItem(Control::组合框1, 0);
  // A lookup that answers slowly must hold neither the window nor a run.
  if (!g.promoThread.joinable()) g.promoThread = std::thread([&g] { FetchPromoLink(g); });
}

void OnWindowDestroyed(MonitorSession& g) { g.window.EndProcess(0); }

void OnPushHintClicked(MonitorSession& g) { OpenAddress(g, g.settings.pushSignupAddress); }

void OpenAddress(MonitorSession& g, const std::string& address) {
  if (address.empty()) return;
  std::string utf8 = Utf8FromGbk(address);
  if (!IsBrowsableAddress(utf8)) return;
  g.window.OpenInBrowser(utf8);
}

void MonitorWindowEvents::OnWindowCreated() {
  veltrane::OnWindowCreated(session_);
  if (onCreated_) onCreated_();
}

void MonitorWindowEvents::OnWindowDestroyed() { veltrane::OnWindowDestroyed(session_); }

void MonitorWindowEvents::OnButtonClicked(Control button) {
  if (button == Control::按钮1) OnStartStopClicked(session_);
}

void MonitorWindowEvents::OnLabelPressed(Control label) {
  if (label == Control::透明标签7) OnPushHintClicked(session_);
}

void MonitorWindowEvents::OnFeedback(Control label, int, int) {
  if (label == Control::标签1) OnLogFeedback(session_);
}

}  // namespace veltrane
