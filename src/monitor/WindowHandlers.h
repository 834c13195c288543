#pragma once

#include <string>

#include "monitor/WindowEvents.h"

namespace veltrane {

// Created-event handler: copies the region columns, fills the region box and
// selects its first row (北京), then starts fetching the start-up promotion
// link on a thread of its own.
void OnWindowCreated();

// The window is going away: the process ends at once with exit code 0.
void OnWindowDestroyed();

// A click on the push hint opens the push service's sign-up page.
void OnPushHintClicked();

// Hands an address (system text) to the desktop's browser. Only http:// and
// https:// addresses are opened; anything else, and empty text, does nothing.
// Any thread; the result is not reported.
void OpenAddress(const std::string& address);

// Routes the window's events to the handlers above and to the run and log
// handlers.
class MonitorWindowEvents final : public WindowEvents {
 public:
  void OnWindowCreated() override;
  void OnWindowDestroyed() override;
  void OnButtonClicked(Control button) override;
  void OnLabelPressed(Control label) override;
  void OnFeedback(Control label, int first, int second) override;
};

}  // namespace veltrane
