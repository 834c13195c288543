#pragma once

#include <functional>

namespace veltrane {

// The process's exit routine: what runs when the window ends the process.
// Set once at start-up, before any thread may end the process.
void SetExitRoutine(std::function<void()> routine);

// Runs the exit routine, flushes standard output and ends the process at once
// with the exit code. Static objects are not destroyed: worker threads that
// are still inside a task may go on reading them until the process is gone.
[[noreturn]] void EndProcessNow(int exitCode);

}  // namespace veltrane
