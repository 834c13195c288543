#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Conversions between the system code page (GBK, code page 936), UTF-8 and
// UTF-16. Inside the system text is GBK bytes in a std::string; UTF-8 is only
// met at the edges (widgets, standard output, settings, command line) and
// UTF-16 inside JSON documents.
//
// Every function takes any bytes: a malformed sequence, a lone surrogate or a
// character that GBK lacks becomes "?" (one per source character), so the
// result is always defined. Thread-safe: each thread has its own converters.

[[nodiscard]] std::string GbkFromUtf8(std::string_view utf8);
[[nodiscard]] std::string Utf8FromGbk(std::string_view gbk);
[[nodiscard]] std::u16string Utf16FromGbk(std::string_view gbk);
[[nodiscard]] std::string GbkFromUtf16(std::u16string_view utf16);
[[nodiscard]] std::u16string Utf16FromUtf8(std::string_view utf8);
[[nodiscard]] std::string Utf8FromUtf16(std::u16string_view utf16);

// UTF-16 code units as little-endian bytes and back (an odd trailing byte is
// dropped). These are the wide texts that JSON documents and byte arrays carry.
[[nodiscard]] std::string Utf16LeBytes(std::u16string_view utf16);
[[nodiscard]] std::u16string Utf16FromLeBytes(std::string_view bytes);

// The system's own constant texts are written in the source as UTF-8 so that
// they stay readable; this turns one into system text (GBK). Callers on a hot
// path keep the result in a static.
[[nodiscard]] inline std::string SysText(std::string_view utf8) { return GbkFromUtf8(utf8); }

// Length in bytes of the well-formed UTF-8 character at the front of text, or 0
// when the front is not one (overlong forms, surrogates and values past
// U+10FFFF are not well-formed).
[[nodiscard]] size_t Utf8CharLength(std::string_view text);

}  // namespace veltrane
