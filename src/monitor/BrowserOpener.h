#pragma once

#include <string>

namespace veltrane {

// True for the only addresses the program hands to a browser: http:// and
// https:// (scheme in any letter case) with a host, and no control characters
// or spaces. An address from an outside answer must never open a local file
// or start a program through another scheme.
[[nodiscard]] bool IsBrowsableAddress(const std::string& address);

// Starts `xdg-open address` (found on PATH, no shell in between) and returns
// without waiting; the child is reaped in the background. False when the
// program could not be started.
bool SpawnDesktopOpener(const std::string& address);

}  // namespace veltrane
