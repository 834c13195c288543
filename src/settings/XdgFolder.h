#pragma once

#include <filesystem>
#include <optional>

namespace veltrane {

// The one reading of the XDG base folders ($XDG_CONFIG_HOME for the settings
// file, $XDG_STATE_HOME for the window state): the variable's value when it
// is an absolute path, else $HOME followed by `underHome` (".config",
// ".local/state") when HOME is set and not empty, else nullopt. A relative
// or empty value of the variable is ignored, as the XDG rules ask. Reads the
// environment: any thread, while no thread changes it.
[[nodiscard]] std::optional<std::filesystem::path> XdgFolder(const char* variable,
                                                             const char* underHome);

}  // namespace veltrane
