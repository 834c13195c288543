#pragma once

#include <cstdint>
#include <string_view>

namespace veltrane {

// Reads a whole number from the front of a text the way the window's number
// boxes are read: leading spaces and tabs skipped, an optional sign, then
// decimal digits up to the first other character. A text without digits
// there reads as 0 ("abc", "", "-"); "12ms" reads as 12. Values beyond the
// type's range are clamped to it.
[[nodiscard]] std::int64_t TextToInt64(std::string_view text);
[[nodiscard]] int TextToInt(std::string_view text);

}  // namespace veltrane
