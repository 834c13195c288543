/*
 * Shortens text to one printable line.
 */
#include "settings/OneLine.h"

#include <algorithm>

namespace veltrane {

// A cut inside a UTF-8 character moves back to its first byte: "é" with `maxBytes` 1 gives empty
// text.
std::string OneLine(std::string_view text, std::size_t maxBytes) {
  std::size_t end = std::min(text.size(), maxBytes);
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  std::string out(text.substr(0, end));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

}  // namespace veltrane
