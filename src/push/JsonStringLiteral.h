#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// `utf8` as a JSON string, quotes included: '"' and '\' escaped, line
// breaks, tab, backspace and form feed as their short escapes, every other
// control character as \u00XX. A byte that starts no well-formed UTF-8
// character becomes U+FFFD, so the result is always valid UTF-8 JSON,
// whatever the text held. Pure; any thread.
[[nodiscard]] std::string JsonStringLiteral(std::string_view utf8);

}  // namespace veltrane
