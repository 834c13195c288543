/*
 * Builds the literal in one pass over the bytes: ASCII is escaped or copied byte by byte, while
 * anything from 0x80 up is measured with Utf8CharLength and copied as a whole character.
 */
#include "push/JsonStringLiteral.h"

#include <cstdio>

#include "text/Encoding.h"

namespace veltrane {

std::string JsonStringLiteral(std::string_view utf8) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte >= 0x80) {
      const std::size_t length = Utf8CharLength(utf8.substr(i));
      if (length == 0) {
        out += kReplacement;
        // Skips only the one bad byte, so a good character right after it survives: 0xC3 followed
        // by "A" gives U+FFFD and then A.
        ++i;
      } else {
        out += utf8.substr(i, length);
        i += length;
      }
      continue;
    }
    ++i;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (byte < 0x20) {
          char escape[7];
          std::snprintf(escape, sizeof escape, "\\u%04X", byte);
          out += escape;
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace veltrane
