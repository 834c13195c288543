#pragma once

#include <functional>
#include <string>

#include "monitor/MonitorSession.h"
#include "settings/ControlValues.h"
#include "settings/Settings.h"

namespace veltrane {

// What either front end needs to make its session: the settings, the probes,
// the control values given on the command line, and what runs once the
// window exists.
struct SessionSetup {
  Settings settings;
  ProbeRoutines probes;
  ControlValues presets;
  // Runs on the window's thread right after the created event's handler
  // (the demo writes its first log line here).
  std::function<void(MonitorSession&)> onCreated;
  // Added to the window's caption "Veltrane" when not empty.
  std::string captionNote;
  // The window restores and saves its values and the push key. The demo
  // does not: its simulated items must not replace what the user watches,
  // nor the user's key go to its simulated shop.
  bool remembersWindow = true;
};

}  // namespace veltrane
