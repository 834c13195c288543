#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// Small routines that cut values out of the shops' answers and build request
// addresses. Every text is system text (GB18030 bytes); lengths, counts and
// positions count bytes and positions are 1-based.
//
// Unless a routine says otherwise, searches and replacements step through
// the text by character (SystemCharLength: one, two or four bytes), so a
// marker never matches from the middle of a Chinese character or an emoji
// (trail bytes include "\", "[", "]", "^", the ASCII letters and, in
// four-byte characters, the digits). The case-insensitive flag folds only
// the ASCII letters A-Z of single-byte characters.
//
// All routines are stateless and safe to call from any thread. None reads
// outside the texts it is given: a start position past the end, a negative
// count or an empty marker gives the "not found" result that each routine
// states.

// 1-based position of the first occurrence of `needle` that begins on a
// character boundary at or after `start` (below 1 counts as 1). Boundaries
// are counted from the start of the text, so a `start` inside a character
// begins the search at the next character.
// Returns -1 when there is none, when `needle` is empty or when `start` lies
// past the end of `text`.
[[nodiscard]] std::ptrdiff_t FindText(std::string_view text, std::string_view needle,
                                      std::ptrdiff_t start = 1, bool ignoreCase = false);

// `text` with every occurrence of `from` (found left to right, character
// aware, not overlapping) replaced by `to`. An empty `from` changes nothing.
[[nodiscard]] std::string ReplaceText(std::string_view text, std::string_view from,
                                      std::string_view to, bool ignoreCase = false);

// Splits `text` on `separator` (character aware): two adjacent separators
// give an empty item between them, a trailing separator gives no empty item
// after it. An empty text gives no items; an empty separator gives the whole
// text as one item.
[[nodiscard]] std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

// `text` without leading and trailing spaces, where a space is the byte 0x20
// or the full-width space A1 A1. Tabs are not spaces.
[[nodiscard]] std::string TrimText(std::string_view text);

// The part of `text` left of the first `separator` found at or after `start`;
// the result always starts at the beginning of the text. Not found, or an
// empty separator: empty text. `start` counts bytes (1-based; 0 or below
// counts as 1), and the search begins at the first character boundary at or
// after it: boundaries are counted from the start of the text, so a `start`
// inside a character moves forward to the next character.
// Example: TextBefore("abc:def:ghi", ":", 5) is "abc:def".
[[nodiscard]] std::string TextBefore(std::string_view text, std::string_view separator,
                                     std::ptrdiff_t start = 1, bool ignoreCase = false);

// The text between the first `startMarker` found from `start` and the first
// `endMarker` found after it (the search for the end marker begins right
// after the start marker). `start` counts bytes (1-based; 0 or below counts
// as 1), and the search begins at the first character boundary at or after
// it, as for TextBefore. Every "#引号" in either marker stands for a double
// quote, so markers that hold quotes can be written without escaping.
// Either marker missing or empty: empty text.
[[nodiscard]] std::string TextBetween(std::string_view text, std::string_view startMarker,
                                      std::string_view endMarker, std::ptrdiff_t start = 1,
                                      bool ignoreCase = false);

// Everything after the last occurrence of `marker`. With `start` given, only
// occurrences that begin at or before that 1-based position count (a start
// past the end counts as the end; below 1 finds nothing). Not found, or an
// empty marker: empty text. A marker at the very end gives empty text too.
[[nodiscard]] std::string TextAfterLast(std::string_view text, std::string_view marker,
                                        std::optional<std::ptrdiff_t> start = std::nullopt,
                                        bool ignoreCase = false);

// `text` without its first `count` bytes / without its last `count` bytes.
// A count at or above the length gives empty text; a negative count counts
// as 0. These cut bytes, not characters (a JSONP wrapper is ASCII).
[[nodiscard]] std::string TextDropLeft(std::string_view text, std::ptrdiff_t count);
[[nodiscard]] std::string TextDropRight(std::string_view text, std::ptrdiff_t count);

// 1-based position of the first occurrence of `subtext` at or after `start`
// (0 or below counts as 1) by a plain byte search: a match may begin on the
// second byte of a character. The case-insensitive flag lowers every ASCII
// letter byte of both texts. Returns -1 when not found, when either text is
// empty or when `start` lies past the end.
[[nodiscard]] std::ptrdiff_t FindSubtext(std::string_view text, std::string_view subtext,
                                         std::ptrdiff_t start = 1, bool ignoreCase = false);

// Removes leading and trailing 0x20 bytes from the caller's `text` in place
// and returns a copy of the result. Tabs and full-width spaces stay.
std::string TrimSpacesInPlace(std::string& text);

// A random integer between `min` and `max`, both included. A `max` of 0
// means 2147483647; when `min` exceeds `max` the two are swapped. Each thread
// draws from its own generator, so concurrent calls are safe.
[[nodiscard]] int RandomInRange(int min = 0, int max = 0);

// `count` random decimal digits: kind 0 any digit, kind 1 only odd digits
// (1 3 5 7 9), any other kind only even digits (0 2 4 6 8). A count of 0 or
// below gives empty text.
[[nodiscard]] std::string RandomDigits(int count, int kind = 0);

}  // namespace veltrane
