#pragma once

namespace veltrane {

// SIGINT and SIGTERM for a program without a window. Until the run is ready
// to be stopped, a stop signal ends the process at once (exit code 128 +
// the signal): start-up has nothing to tidy up, and loading the settings or
// starting the demo must never hold it. Once the run is ready, the first
// signal asks for a clean stop (WaitFd becomes readable) and a second one
// ends the process at once, whatever the stop is waiting for.
//
// The handler does nothing but atomic loads and stores, write() and _exit(),
// so it may interrupt any thread anywhere.

// Installs the handler. Call first thing in main, before any thread exists.
void InstallStopSignals();

// The run can now be stopped cleanly: from here on the first signal only
// makes WaitFd readable.
void StopSignalsReady();

// A descriptor that becomes readable when a stop signal has come after
// StopSignalsReady; -1 when InstallStopSignals did not run or failed.
[[nodiscard]] int StopSignalFd();

}  // namespace veltrane
