#pragma once

#include <cstddef>
#include <string_view>

namespace veltrane {

// How many terminal columns system text takes: two for a wide character
// (CJK ideographs, kana, hangul, full-width forms, emoji), one for any other
// printable character, none for a combining mark or a zero-width one. What
// a table aligned for a terminal needs; no locale is read. Any thread.
[[nodiscard]] std::size_t DisplayWidth(std::string_view systemText);

}  // namespace veltrane
