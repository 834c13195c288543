/*
 * Turns the main window's events into work on the session. MonitorWindowEvents compares the
 * control with the one it handles and ignores others, then calls a free function. Where an
 * override shares its name with that function, the call needs veltrane::, or it would call itself.
 */
#include "monitor/WindowHandlers.h"

#include "monitor/BrowserOpener.h"
#include "monitor/EventLog.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorSession.h"
#include "monitor/PromoLink.h"
#include "text/Encoding.h"

namespace veltrane {

// The new thread keeps a reference to the session, which must outlive it. Assigning to a
// std::thread that is still joinable ends the program, hence the check before the start.
void OnWindowCreated(MonitorSession& session) {
  // Index i means the same region in all three columns, and the box is filled in that order.
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    session.provinceNames[i] = SysText(kRegionTable[i].provinceName);
    session.jdAreaCodes[i] = SysText(kRegionTable[i].jdAreaCode);
    session.tmallAreaIds[i] = SysText(kRegionTable[i].tmallAreaId);
  }
  for (const std::string& name : session.provinceNames)
    session.window.AddComboItem(kRegionBox, name);
  session.window.SelectComboItem(kRegionBox, 0);
  // A lookup that answers slowly must hold neither the window nor a run.
  if (!session.promoThread.joinable())
    session.promoThread = std::thread([&session] { FetchPromoLink(session); });
}

void OnWindowDestroyed(MonitorSession& session) { session.window.EndProcess(0); }

void OnPushHintClicked(MonitorSession& session) {
  OpenAddress(session, session.settings.pushSignupAddress);
}

void OpenAddress(MonitorSession& session, const std::string& address) {
  if (address.empty()) return;
  // Converted first, so that the text checked is the text handed over.
  std::string utf8 = Utf8FromGbk(address);
  if (!IsBrowsableAddress(utf8)) return;
  session.window.OpenInBrowser(utf8);
}

void MonitorWindowEvents::OnWindowCreated() {
  veltrane::OnWindowCreated(session_);
  if (onCreated_) onCreated_();
}

void MonitorWindowEvents::OnWindowDestroyed() { veltrane::OnWindowDestroyed(session_); }

void MonitorWindowEvents::OnButtonClicked(Control button) {
  if (button == kStartStopButton) OnStartStopClicked(session_);
}

void MonitorWindowEvents::OnLabelPressed(Control label) {
  if (label == kPushHintLabel) OnPushHintClicked(session_);
}

void MonitorWindowEvents::OnFeedback(Control label, int, int) {
  if (label == kLogFeedbackLabel) OnLogFeedback(session_);
}

}  // namespace veltrane
