/*
 * Hands label feedback to the window's thread; if no events sink is set by then, it is dropped.
 */
#include "monitor/WindowSystem.h"

namespace veltrane {

void WindowSystem::RaiseFeedback(Control label, int first, int second) {
  PostToWindowThread([this, label, first, second] {
    if (WindowEvents* events = Events()) events->OnFeedback(label, first, second);
  });
}

}  // namespace veltrane
