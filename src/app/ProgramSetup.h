#pragma once

#include <functional>
#include <string>

#include "app/AppOptions.h"
#include "monitor/ControlPresets.h"
#include "monitor/MonitorSession.h"
#include "monitor/Settings.h"

namespace veltrane {

// Everything a front end needs that does not depend on which one runs.
struct ProgramSetup {
  Settings settings;
  ProbeRoutines probes;
  ControlPresets presets;
  std::function<void(MonitorSession&)> onCreated;
  std::string captionNote;
};

// Reads the settings file (the one named, else the default one when it
// exists), applies the transport settings and picks the probes. False with a
// one-line error (naming the file and line) when the settings cannot be used.
[[nodiscard]] bool PrepareProgram(const AppOptions& options, ProgramSetup& setup,
                                  std::string& error);

}  // namespace veltrane
