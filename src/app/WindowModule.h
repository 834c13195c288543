#pragma once

#include "monitor/SessionSetup.h"

namespace veltrane {

// The window and everything Qt lives in a module of its own
// (veltrane-window.so), loaded only when the window is shown: a headless run
// never maps Qt's libraries, which would cost it start-up time and memory
// for nothing. The module takes the program's own code (the session, the
// run, the probes) from the program, which exports it.

// The module's one entry, looked up by this name.
inline constexpr const char* kWindowEntryName = "veltrane_run_window";
using WindowEntry = int (*)(int* argc, char** argv, const SessionSetup* setup);

// Loads the module beside the program (the build folder) or in its private
// library folder (../lib/veltrane/modules/ from the program's folder, as
// installed)
// and shows the window, as RunWindowFrontEnd does. When the module cannot be
// loaded (missing, not a whole shared object for this machine, see
// LoadableElf.h, or not fitting the program), says why on standard error and
// returns 1.
int RunWindowModule(int& argc, char** argv, const SessionSetup& setup);

}  // namespace veltrane
