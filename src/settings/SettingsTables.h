#pragma once

#include <toml++/toml.h>

#include <string>
#include <vector>

#include "settings/ControlValues.h"
#include "settings/PacingSettings.h"
#include "settings/Settings.h"

namespace veltrane {

// The settings file's tables, read by LoadSettingsFile. Each returns false
// with one line naming the file and line in `error`; `out` may then hold part
// of the table.

// "push": an array of tables, one push channel each.
[[nodiscard]] bool ReadPushTables(const std::string& path, const toml::node& node,
                                  std::vector<PushChannel>& out, std::string& error);

// "watch": what a headless run watches.
[[nodiscard]] bool ReadWatchTable(const std::string& path, const toml::node& node,
                                  ControlValues& out, std::string& error);

// "pacing": how hard each shop is asked.
[[nodiscard]] bool ReadPacingTable(const std::string& path, const toml::node& node,
                                   PacingSettings& out, std::string& error);

// "settings file PATH, line N".
[[nodiscard]] std::string SettingsWhere(const std::string& path, const toml::source_region& source);

}  // namespace veltrane
