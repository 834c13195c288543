#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Helpers for request header text: lines of "Name: value" separated by CR LF,
// in system text (GBK). Pure; callable from any thread.

// The header text rebuilt line by line with capitalised names: every
// "-"-separated piece of a name gets an upper-case first letter ("user-agent"
// becomes "User-Agent"); the other letters and everything from the ":" on stay
// as they are. Lines without ":" are dropped.
[[nodiscard]] std::string CapitalizeHeaderNames(std::string_view text);

// `text` with its first byte upper-cased when that is an ASCII letter.
[[nodiscard]] std::string CapitalizeFirst(std::string_view text);

// The trimmed text left of the first ":" of a header line; empty when the line
// has no ":".
[[nodiscard]] std::string HeaderName(std::string_view line);

// The trimmed text right of the first ":" of a header line; empty when the
// line has no ":".
[[nodiscard]] std::string HeaderValue(std::string_view line);

}  // namespace veltrane
