/*
 * Picks a base folder from the environment: a variable set to "state" lacks the leading slash, so
 * HOME=/home/me with ".local/state" gives /home/me/.local/state.
 */
#include "settings/XdgFolder.h"

#include <cstdlib>

namespace veltrane {

std::optional<std::filesystem::path> XdgFolder(const char* variable, const char* underHome) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
    return std::filesystem::path(value);
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home) / underHome;
  return std::nullopt;
}

}  // namespace veltrane
