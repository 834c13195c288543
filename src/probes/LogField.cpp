#include "probes/LogField.h"

#include <algorithm>

#include "text/Encoding.h"

namespace veltrane {

std::string LogField(std::string_view shopText) {
  static const std::string kEllipsis = SysText("…");
  std::string out;
  out.reserve(std::min(shopText.size(), 2 * kLogFieldCharacters) + kEllipsis.size());
  std::size_t characters = 0;
  for (std::size_t i = 0; i < shopText.size(); ++characters) {
    if (characters == kLogFieldCharacters) {
      out += kEllipsis;
      break;
    }
    const auto byte = static_cast<unsigned char>(shopText[i]);
    // A GBK lead byte takes the next byte with it; no trail byte is ever a
    // control character, so only single bytes are replaced.
    if (byte >= 0x81 && i + 1 < shopText.size()) {
      out.append(shopText.substr(i, 2));
      i += 2;
      continue;
    }
    out.push_back(byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte));
    ++i;
  }
  return out;
}

}  // namespace veltrane
