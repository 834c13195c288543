#pragma once

#include <functional>
#include <string>

#include "monitor/WindowEvents.h"

namespace veltrane {

class MonitorSession;

// Created-event handler: copies the region columns, fills the region box and
// selects its first row (北京), then starts fetching the start-up promotion
// link on a thread of its own.
void OnWindowCreated(MonitorSession& session);

// The window is going away: the process ends at once with exit code 0.
void OnWindowDestroyed(MonitorSession& session);

// A click on the push hint opens the push service's sign-up page.
void OnPushHintClicked(MonitorSession& session);

// Hands an address (system text) to the desktop's browser. Only http:// and
// https:// addresses are opened; anything else, and empty text, does nothing.
// Any thread; the result is not reported.
void OpenAddress(MonitorSession& session, const std::string& address);

// Routes the window's events of one session to the handlers above and to
// the run and log handlers; `onCreated` (may be empty) runs right after the
// created event's handler.
class MonitorWindowEvents final : public WindowEvents {
 public:
  MonitorWindowEvents(MonitorSession& session, std::function<void()> onCreated)
      : session_(session), onCreated_(std::move(onCreated)) {}
  void OnWindowCreated() override;
  void OnWindowDestroyed() override;
  void OnButtonClicked(Control button) override;
  void OnLabelPressed(Control label) override;
  void OnFeedback(Control label, int first, int second) override;

 private:
  MonitorSession& session_;
  std::function<void()> onCreated_;
};

}  // namespace veltrane
