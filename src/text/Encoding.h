#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Conversions between system text, UTF-8 and UTF-16. System text is
// GB18030: the superset of GBK (code page 936) that encodes all of Unicode,
// in which every GBK byte sequence stands as it is; "Gbk" in the names below
// means it. Inside the system text is such bytes in a std::string; UTF-8 is
// only met at the edges (widgets, standard output, settings, command line)
// and UTF-16 inside JSON documents. No character is lost on the way.
//
// Every function takes any bytes: a malformed sequence or a lone surrogate
// becomes "?" (one per source character), so the result is always defined.
// Thread-safe: each thread has its own converters.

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
// they stay readable; this turns one into system text. Callers on a hot
// path keep the result in a static.
[[nodiscard]] inline std::string SysText(std::string_view utf8) { return GbkFromUtf8(utf8); }

// Length in bytes of the system-text character at the front of text: 2 for a
// lead byte (0x81-0xFE) and a trail byte (0x40-0x7E, 0x80-0xFE), 4 for a lead
// byte, a digit, a lead byte and a digit that stand for a character, and 1
// for anything else, a byte that starts no whole character included (which
// converts to "?" on its own, so the next byte starts afresh); 0 for empty
// text. Every routine that
// steps through system text by character steps by this, so that all of them
// agree with the conversions on where a character ends: a trail byte may be
// "\", "[" or a letter, and must never be read as one.
[[nodiscard]] size_t SystemCharLength(std::string_view text);

// Length in bytes of the well-formed UTF-8 character at the front of text, or 0
// when the front is not one (overlong forms, surrogates and values past
// U+10FFFF are not well-formed).
[[nodiscard]] size_t Utf8CharLength(std::string_view text);

}  // namespace veltrane
