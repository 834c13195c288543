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

// Ignores SIGXFSZ for the whole process: a write past the file size limit
// (ulimit -f) then fails with EFBIG like any failed write, which the window
// state's save reports and cleans up after, instead of ending the program.
// Call first thing in main, for either front end.
void IgnoreFileSizeSignal();

}  // namespace veltrane
