#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Turns shop answers that are not system text into system text (GBK). All
// three are stateless, take any bytes and may run on any thread. Their
// results are system texts, which end at their first zero: nothing after a
// zero byte of the input, or after a zero character it decodes to, comes
// back.

// A UTF-8 body as GBK: malformed sequences and characters GBK lacks become
// "?". Empty bytes give empty text. A zero byte in the body ends the text.
[[nodiscard]] std::string Utf8ToGbk(std::string_view utf8Bytes);

// Decodes a text full of backslash-u escapes (the JD stock answer) into
// plain GBK text, as if it were the body of a single-quoted JavaScript
// string literal whose value then went through unescape():
//   - literal escapes are resolved: \" \' \\ \/ \b \f \n \r \t \v, \xHH, the
//     legacy octal forms, \0, a backslash before a line break joins the
//     lines, and any other escaped character stands for itself;
//   - the text ends at its first zero byte, and the decoded text at its
//     first zero character (from \0, \x00, %00 or %u0000);
//   - every "\u" of the input is first turned into "%u", so \uHHHH is
//     decoded by the unescape() step, like %uHHHH and %HH already present
//     in the text ("%u12" with fewer than four hex digits stays as it is);
//   - CR LF pairs are kept; a single quote in the input comes back as a
//     single quote, and so does a right single quotation mark (U+2019);
//   - a lone surrogate, or a character GBK lacks, becomes "?".
// When the text is no valid literal body (a lone CR or LF, a trailing
// single backslash, also one that a zero byte leaves at the end, a bad \x
// escape) or decodes to nothing (also when a zero character comes first),
// the result is instead the prepared text's bytes read pairwise as UTF-16LE
// code units (BytesAsUnicodeText), which is what callers of the old decoder
// got.
// Plain code: the text comes from a shop and is never run as a script.
[[nodiscard]] std::string DecodeUnicodeEscapes(std::string_view text);

// The bytes read as UTF-16LE code units, converted to GBK, up to the first
// zero code unit (two zero bytes in one pair). An odd final byte is dropped;
// a leading FF FE is read as the character U+FEFF (GBK lacks it: "?"), not
// skipped as a byte-order mark.
[[nodiscard]] std::string BytesAsUnicodeText(std::string_view bytes);

}  // namespace veltrane
