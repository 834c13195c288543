/*
 * Decodes the backslash escapes of JSON text in one left-to-right pass, copying plain runs as
 * blocks and handling escapes one at a time. No step writes more units than it reads, so the
 * output may overwrite the input from its start.
 */
#include "json/JsonEscapes.h"

#include <cstring>

namespace veltrane {
namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

size_t JsonEscapes::Unescape(const JsonUnit* from, size_t n, JsonUnit* to, bool decodeU,
                             char16_t prev, size_t& firstNul) {
  size_t w = 0, r = 0;
  firstNul = kNoNul;
  while (r < n) {
    char16_t c = from[r];
    if (c != u'\\') {
      // Copy the run up to the next backslash or NUL in one go.
      size_t run = static_cast<size_t>(FindEitherUnit(from + r, from + n, u'\\', 0) - (from + r));
      if (run == 0) {
        // An empty run means c is a NUL; its place is recorded as an index into the output, not
        // the input.
        if (firstNul == kNoNul) firstNul = w;
        to[w++] = c;
        ++r;
        continue;
      }
      if (to + w != from + r) std::memmove(to + w, from + r, run * sizeof(char16_t));
      w += run;
      r += run;
      continue;
    }
    if (r + 1 >= n) {
      to[w++] = c;
      ++r;
      continue;
    }
    char16_t e = from[r + 1];
    switch (e) {
      case u'\\':
      case u'/':
      case u'"':
        to[w++] = e;
        r += 2;
        break;
      case u'b':
        to[w++] = 0x08;
        r += 2;
        break;
      case u't':
        to[w++] = 0x09;
        r += 2;
        break;
      case u'r':
        to[w++] = 0x0D;
        r += 2;
        break;
      case u'f':
        to[w++] = 0x0C;
        r += 2;
        break;
      case u'n': {
        char16_t before = w > 0 ? static_cast<char16_t>(to[w - 1]) : prev;
        bool atStart = w == 0 && prev == 0;
        // \n becomes CR LF unless a CR precedes it, so \r\n gives 0D 0A, not 0D 0D 0A; at the very
        // start with prev 0 it gives LF alone.
        if (!atStart && before != 0x0D) to[w++] = 0x0D;
        to[w++] = 0x0A;
        r += 2;
        break;
      }
      case u'u': {
        int h1 = -1, h2 = -1, h3 = -1, h4 = -1;
        if (decodeU && r + 6 <= n) {
          h1 = HexDigit(from[r + 2]);
          h2 = HexDigit(from[r + 3]);
          h3 = HexDigit(from[r + 4]);
          h4 = HexDigit(from[r + 5]);
        }
        if (h1 < 0 || h2 < 0 || h3 < 0 || h4 < 0) {
          // Without decodeU or four hex digits only the backslash is copied here; the next round
          // copies the u as plain text.
          to[w++] = c;
          ++r;
          break;
        }
        auto unit = static_cast<char16_t>((h1 << 12) | (h2 << 8) | (h3 << 4) | h4);
        if (unit != 0) to[w++] = unit;
        r += 6;
        break;
      }
      default:
        to[w++] = c;
        ++r;
        break;
    }
  }
  return w;
}

}  // namespace veltrane
