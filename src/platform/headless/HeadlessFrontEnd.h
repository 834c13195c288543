#pragma once

#include <cstdio>
#include <optional>

#include "monitor/LogFormat.h"
#include "monitor/SessionSetup.h"

namespace veltrane {

// One headless run: the window model without widgets, filled from the
// presets, with Start pressed as soon as the window exists.
struct HeadlessRun {
  // onCreated runs before Start is pressed; the caption note is not shown.
  SessionSetup setup;
  // End the run after this many seconds; none: run until stopped.
  std::optional<double> runForSeconds;
  // Where log entries go, as UTF-8 in `logFormat`.
  std::FILE* out = stdout;
  LogFormat logFormat = LogFormat::kText;
};

// Runs the program without a window until the run ends: on SIGINT or SIGTERM
// (which run the stop branch first; see StopSignals.h), when an alert that
// opens the browser stops the run, or after runForSeconds. SIGUSR1 prints
// the item board as a table (BoardSignal.h); under a service manager
// (NOTIFY_SOCKET) it reports READY=1 once the run has started and the
// board's summary as STATUS= every few seconds. Makes and frees the session
// itself. Returns the exit code (0). Call from the main thread.
int RunHeadlessFrontEnd(const HeadlessRun& run);

}  // namespace veltrane
