#include "monitor/WindowHandlers.h"

#include "monitor/BrowserOpener.h"
#include "monitor/EventLog.h"
#include "monitor/Globals.h"
#include "monitor/MonitorRun.h"
#include "monitor/PromoLink.h"
#include "text/Encoding.h"

namespace veltrane {

void OnWindowCreated() {
  Globals& g = TheGlobals();
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    g.provinceNames[i] = SysText(kRegionTable[i].provinceName);
    g.jdAreaCodes[i] = SysText(kRegionTable[i].jdAreaCode);
    g.tmallAreaIds[i] = SysText(kRegionTable[i].tmallAreaId);
  }
  for (const std::string& name : g.provinceNames) g.window.AddComboItem(Control::组合框1, name);
  g.window.SelectComboItem(Control::组合框1, 0);
  // A lookup that answers slowly must hold neither the window nor a run.
  if (!g.promoThread.joinable()) g.promoThread = std::thread(&FetchPromoLink);
}

void OnWindowDestroyed() { TheGlobals().window.EndProcess(0); }

void OnPushHintClicked() { OpenAddress(TheGlobals().settings.pushSignupAddress); }

void OpenAddress(const std::string& address) {
  if (!HaveGlobals() || address.empty()) return;
  std::string utf8 = Utf8FromGbk(address);
  if (!IsBrowsableAddress(utf8)) return;
  TheGlobals().window.OpenInBrowser(utf8);
}

void MonitorWindowEvents::OnWindowCreated() { veltrane::OnWindowCreated(); }

void MonitorWindowEvents::OnWindowDestroyed() { veltrane::OnWindowDestroyed(); }

void MonitorWindowEvents::OnButtonClicked(Control button) {
  if (button == Control::按钮1) OnStartStopClicked();
}

void MonitorWindowEvents::OnLabelPressed(Control label) {
  if (label == Control::透明标签7) OnPushHintClicked();
}

void MonitorWindowEvents::OnFeedback(Control label, int, int) {
  if (label == Control::标签1) OnLogFeedback();
}

}  // namespace veltrane
