#pragma once

namespace veltrane {

// SIGUSR1 asks a program without a window to print its item board. The
// handler only writes one byte to a pipe; whoever polls BoardSignalFd prints.
// Until the handler is installed SIGUSR1 would end the process, so it is
// installed first thing in main, beside the stop signals.

// Installs the handler. Call before any thread exists.
void InstallBoardSignal();

// A descriptor that becomes readable after each SIGUSR1 (read it empty);
// -1 when InstallBoardSignal did not run or failed.
[[nodiscard]] int BoardSignalFd();

}  // namespace veltrane
