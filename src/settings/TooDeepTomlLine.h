#pragma once

#include <cstddef>
#include <string_view>

namespace veltrane {

// The TOML library builds one nested table per part of a dotted key or table
// name, and one level per array or inline table, then walks and frees that
// tree by recursion: a key of some 30,000 parts ends the process on a stack
// overflow, without a message. The settings file and the window state are
// nearly flat (the settings file's deepest lines are `[[push]]`,
// `watch.JdItems = [...]` and `watch = { JdItems = [...] }`; the window state
// has one list per line and no dots at all), so their loaders refuse, before
// the library sees the text, whatever nests deeper than either ever does:
//   more than kMostTomlBrackets [ and { open at once, counted across the
//   file (a table header's own brackets count while it is open);
//   more than kMostTomlDotsInLine dots on one line.
// Only what stands outside strings and comments counts; a dot in a number
// counts too (neither file takes fractions or times).
inline constexpr std::size_t kMostTomlBrackets = 4;
inline constexpr std::size_t kMostTomlDotsInLine = 4;

// The 1-based line of the first place in `text` (a whole TOML file as read:
// any bytes, LF or CRLF line ends) that goes beyond either limit, or 0 when
// none does. Strings in all four forms, their escapes and closing quote
// runs, and comments are followed as the library follows them, so nothing
// inside one counts and nothing outside one escapes the count; where the two
// readings could part, the library stops at a syntax error there before it
// builds anything from the text after it (the reasons are in the .cpp). With
// both limits held, no tree the library builds is more than a few dozen
// levels deep.
[[nodiscard]] std::size_t TooDeepTomlLine(std::string_view text);

}  // namespace veltrane
