#pragma once

#include "monitor/SessionSetup.h"

namespace veltrane {

// What the program says, after "veltrane: ", when it has no display to show
// the window on.
inline constexpr const char* kNoDisplayHint =
    "run `veltrane --headless` to watch from a terminal, `veltrane --help` for its options";

// Shows the main window and runs its message loop. The process ends inside,
// when the window is closed (exit code 0); the return is reached only if the
// loop ends some other way. A display that cannot be opened ends the process
// with a message on standard error and exit code 2. Main thread only.
int RunWindowFrontEnd(int& argc, char** argv, const SessionSetup& setup);

}  // namespace veltrane
