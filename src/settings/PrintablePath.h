#pragma once

#include <string>

namespace veltrane {

// A path as it may stand in a one-line message: each control character
// (a line break among them) becomes '?'. Plain code, any thread.
[[nodiscard]] std::string PrintablePath(const std::string& path);

}  // namespace veltrane
