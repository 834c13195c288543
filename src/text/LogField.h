#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

// Longest shop text a log line carries in one field, in characters.
inline constexpr std::size_t kLogFieldCharacters = 200;

// A shop's text (system text: a name, a shipper, a stock text) made fit for
// one field of a log line or of a push message. Line breaks, other control
// characters (C0, DEL, C1), the line and paragraph separators, the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069) and the zero-width and invisible ones (U+180E,
// U+200B-U+200D, U+2060-U+2065, U+FEFF) become spaces, so the shop cannot
// start a line of its own, drive a terminal, reorder a line or hide part of
// it; past kLogFieldCharacters characters the text is cut and ends with "…".
// The program's own line breaks between fields are not touched (they are
// not part of any field).
// `maxCharacters` cuts shorter where a field has less room (a table cell).
[[nodiscard]] std::string LogField(std::string_view shopText,
                                   std::size_t maxCharacters = kLogFieldCharacters);

}  // namespace veltrane
