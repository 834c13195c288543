#include "app/ProgramSetup.h"

#include "http/TransportSettings.h"
#include "probes/Probes.h"

namespace veltrane {

bool PrepareProgram(const AppOptions& options, ProgramSetup& setup, std::string& error) {
  std::optional<std::string> path =
      options.settingsFile ? options.settingsFile : DefaultSettingsPath();
  if (path && !LoadSettingsFile(*path, setup.settings, error)) return false;
  if (!setup.settings.caFile.empty() && !SetExtraCaFile(setup.settings.caFile)) {
    error = "settings file " + path.value_or("") + ": CaFile " + setup.settings.caFile +
            " cannot be read or holds no certificate";
    return false;
  }
  SetMaxBodyBytes(static_cast<size_t>(setup.settings.maxBodyBytes));
  SetRequestDeadlineSeconds(static_cast<int>(setup.settings.requestDeadlineSeconds));
  setup.presets = options.presets;
  setup.probes = StockProbeRoutines();
  return true;
}

}  // namespace veltrane
