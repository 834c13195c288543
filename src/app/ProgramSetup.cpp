#include "app/ProgramSetup.h"

#include <signal.h>

#include "http/TransportSettings.h"
#include "probes/Probes.h"

namespace veltrane {

bool PrepareProgram(const AppOptions& options, SessionSetup& setup, std::string& error) {
  std::optional<std::string> path =
      options.settingsFile ? options.settingsFile : DefaultSettingsPath();
  if (path && !LoadSettingsFile(*path, setup.settings, error)) return false;
  // The session reads the CA file again when it is made; this read is the
  // check that ends the program with a message when it cannot be used.
  const std::string& caFile = setup.settings.caFile;
  if (!caFile.empty() && !TransportSettings::IsUsableCaFile(caFile)) {
    error = "settings file " + path.value_or("") + ": CaFile " + setup.settings.caFile +
            " cannot be read or holds no certificate";
    return false;
  }
  if (options.alertPolicy) setup.settings.alertPolicy = *options.alertPolicy;
  // The window has its own memory of what it watched; the [watch] table is
  // for runs without one, such as a service.
  setup.presets = options.headless ? OverlayControlValues(setup.settings.watch, options.presets)
                                   : options.presets;
  setup.probes = StockProbeRoutines();
  return true;
}

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  (void)sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace veltrane
