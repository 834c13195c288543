#pragma once

#include <cstddef>

#include "json/JsonUnits.h"

namespace veltrane {

// Backslash escapes in JSON text: the one routine that turns a key or a
// string token, as the tokenizer cut it, into the text it stands for.
// Pure functions on caller buffers; any thread.
class JsonEscapes {
 public:
  // Given as firstNul when the result holds no NUL.
  static constexpr size_t kNoNul = static_cast<size_t>(-1);

  // Unescapes n units of from into to, which may equal from: the result is
  // never longer. prev is the unit taken to stand before the text (0: the
  // text starts here); \n becomes CR LF unless it starts the text or
  // follows a CR. \uXXXX is decoded when decodeU is set (\u0000 disappears);
  // a \u without four hex digits, an unknown escape and a final lone
  // backslash stay as written. Returns the result's length and writes no
  // terminator; firstNul receives the index of the result's first NUL, or
  // kNoNul.
  static size_t Unescape(const JsonUnit* from, size_t n, JsonUnit* to, bool decodeU, char16_t prev,
                         size_t& firstNul);

  // The text that n units of from stand for: unescaped as above into to
  // (room for n + 1 units, not overlapping from), less its last dropLast
  // units, cut at its first NUL and NUL-terminated. Returns its length. A
  // string token is decoded from after its opening quote (which is prev)
  // with dropLast 1: the unit dropped is the closing quote, written or
  // escaped. A key is decoded whole, with prev 0.
  static size_t Decode(const JsonUnit* from, size_t n, JsonUnit* to, bool decodeU, char16_t prev,
                       size_t dropLast) {
    size_t firstNul;
    size_t w = Unescape(from, n, to, decodeU, prev, firstNul);
    // The last units go before the cut at a NUL, as a NUL just before the
    // closing quote shows.
    size_t length = w > dropLast ? w - dropLast : 0;
    if (firstNul != kNoNul && firstNul < length) length = firstNul;
    to[length] = 0;
    return length;
  }
};

}  // namespace veltrane
