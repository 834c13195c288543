#pragma once

#include <vector>

#include "monitor/WindowEvents.h"

namespace veltrane::testing {

// The main window's events, counted: what a key, a click or a close asked
// the program to do.
class RecordedEvents final : public WindowEvents {
 public:
  void OnWindowCreated() override {}
  void OnWindowDestroyed() override { ++destroyed; }
  void OnButtonClicked(Control button) override { clicked.push_back(button); }
  void OnLabelPressed(Control label) override { pressed.push_back(label); }
  void OnFeedback(Control, int, int) override {}

  int destroyed = 0;
  std::vector<Control> clicked;
  std::vector<Control> pressed;
};

}  // namespace veltrane::testing
