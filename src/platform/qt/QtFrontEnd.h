#pragma once

#include <functional>
#include <string>

#include "monitor/ControlPresets.h"
#include "monitor/Globals.h"
#include "monitor/Settings.h"

namespace veltrane {

// One program start with the window.
struct WindowRun {
  Settings settings;
  ProbeRoutines probes;
  ControlPresets presets;
  // Runs on the window's thread right after the created event's handler.
  std::function<void()> onCreated;
  // Added to the caption "Veltrane" when not empty.
  std::string captionNote;
};

// Shows the main window and runs its message loop. The process ends inside,
// when the window is closed (exit code 0); the return is reached only if the
// loop ends some other way. Main thread only.
int RunWindowFrontEnd(int& argc, char** argv, const WindowRun& run);

}  // namespace veltrane
