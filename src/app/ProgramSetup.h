#pragma once

#include <string>

#include "app/AppOptions.h"
#include "monitor/SessionSetup.h"

namespace veltrane {

// Reads the settings file (the one named, else the default one when it
// exists), applies the transport settings and picks the probes. False with a
// one-line error (naming the file and line) when the settings cannot be used.
[[nodiscard]] bool PrepareProgram(const AppOptions& options, SessionSetup& setup,
                                  std::string& error);

}  // namespace veltrane
