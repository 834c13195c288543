#pragma once

#include <functional>
#include <string>

#include "monitor/ControlPresets.h"
#include "monitor/MonitorSession.h"
#include "monitor/Settings.h"

namespace veltrane {

// One program start with the window.
struct WindowRun {
  Settings settings;
  ProbeRoutines probes;
  ControlPresets presets;
  // Runs on the window's thread right after the created event's handler.
  std::function<void(MonitorSession&)> onCreated;
  // Added to the caption "Veltrane" when not empty.
  std::string captionNote;
};

// What the program says, after "veltrane: ", when it has no display to show
// the window on.
inline constexpr const char* kNoDisplayHint =
    "run `veltrane --headless` to watch from a terminal, `veltrane --help` for its options";

// Shows the main window and runs its message loop. The process ends inside,
// when the window is closed (exit code 0); the return is reached only if the
// loop ends some other way. A display that cannot be opened ends the process
// with a message on standard error and exit code 2. Main thread only.
int RunWindowFrontEnd(int& argc, char** argv, const WindowRun& run);

}  // namespace veltrane
