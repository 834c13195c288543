#pragma once

#include <functional>

namespace veltrane {

// Runs `exitRoutine` (when set), flushes standard output and ends the process
// at once with the exit code. Static objects are not destroyed: worker
// threads that are still inside a task may go on reading them until the
// process is gone.
[[noreturn]] void EndProcessNow(int exitCode, const std::function<void()>& exitRoutine);

}  // namespace veltrane
