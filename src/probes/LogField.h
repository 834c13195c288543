#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

// Longest shop text a log line carries in one field, in characters.
inline constexpr std::size_t kLogFieldCharacters = 200;

// A shop's text (system text: a name, a shipper, a stock text) made fit for
// one field of a log line. Line breaks, other control characters and DEL
// become spaces, so the shop cannot start a line of its own or drive a
// terminal; past kLogFieldCharacters characters the text is cut and ends
// with "…". The program's own line breaks between fields are not touched
// (they are not part of any field).
[[nodiscard]] std::string LogField(std::string_view shopText);

}  // namespace veltrane
