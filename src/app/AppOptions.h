#pragma once

#include <optional>
#include <string>

#include "monitor/LogFormat.h"
#include "settings/ControlValues.h"
#include "settings/Settings.h"

namespace veltrane {

// The command line of veltrane.
struct AppOptions {
  bool headless = false;
  bool demo = false;
  // --no-history: this run keeps no history, whatever the settings say.
  bool noHistory = false;
  std::optional<std::string> settingsFile;
  std::optional<double> runForSeconds;
  // How headless log entries are written; none: as the standard output
  // calls for (line for the journal, text otherwise).
  std::optional<LogFormat> logFormat;
  // Over the settings file's AlertPolicy.
  std::optional<AlertPolicy> alertPolicy;
  ControlValues presets;
};

// What the command line asks for: run, or end at once with a message (help,
// version, a bad option) and an exit code.
struct ParsedCommandLine {
  bool run = false;
  int exitCode = 0;
  std::string message;  // for standard output when exitCode is 0, else standard error
  AppOptions options;
};

// Parses argv. A bad value gives a one-line message naming the option and
// exit code 2; --help gives the usage and --version the version, both with
// exit code 0.
[[nodiscard]] ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace veltrane
