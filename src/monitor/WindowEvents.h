#pragma once

#include "monitor/Control.h"

namespace veltrane {

// The events the main window delivers, each on the window's thread.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void OnWindowCreated() = 0;
  // The window is about to be destroyed.
  virtual void OnWindowDestroyed() = 0;
  virtual void OnButtonClicked(Control button) = 0;
  // The left mouse button was pressed on a label.
  virtual void OnLabelPressed(Control label) = 0;
  // A label's feedback event, raised by RaiseFeedback on any thread.
  virtual void OnFeedback(Control label, int first, int second) = 0;
};

}  // namespace veltrane
