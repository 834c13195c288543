#include "text/LogField.h"

#include <algorithm>
#include <vector>

#include "text/Encoding.h"

namespace veltrane {
namespace {

// Characters that show nothing of their own but change how a line reads:
// C1 controls (U+009B starts a terminal sequence like ESC [), the line and
// paragraph separators, the bidirectional marks, embeddings, overrides and
// isolates that reorder what follows, and the zero-width ones that hide
// where a word ends. None has a GBK form, so a shop's text carries them only
// as four-byte characters, and they are matched as such.
const std::vector<std::string>& HiddenCharacters() {
  static const std::vector<std::string> hidden = [] {
    std::vector<std::u16string> units;
    auto range = [&](char16_t first, char16_t last) {
      for (char16_t c = first; c <= last; ++c) units.push_back(std::u16string(1, c));
    };
    range(0x0080, 0x009F);
    range(0x061C, 0x061C);
    range(0x180E, 0x180E);
    range(0x200B, 0x200F);
    range(0x2028, 0x202E);
    range(0x2060, 0x2069);
    range(0xFEFF, 0xFEFF);
    std::vector<std::string> texts;
    for (const std::u16string& unit : units) texts.push_back(GbkFromUtf16(unit));
    std::sort(texts.begin(), texts.end());
    return texts;
  }();
  return hidden;
}

bool IsHidden(std::string_view character) {
  const auto& hidden = HiddenCharacters();
  return std::binary_search(hidden.begin(), hidden.end(), character);
}

}  // namespace

std::string LogField(std::string_view shopText, std::size_t maxCharacters) {
  static const std::string kEllipsis = SysText("…");
  std::string out;
  out.reserve(std::min(shopText.size(), 4 * maxCharacters) + kEllipsis.size());
  std::size_t characters = 0;
  for (std::size_t i = 0; i < shopText.size(); ++characters) {
    if (characters == maxCharacters) {
      out += kEllipsis;
      break;
    }
    const std::size_t length = SystemCharLength(shopText.substr(i));
    const std::string_view character = shopText.substr(i, length);
    i += length;
    if (length > 1) {
      // No trail byte is ever a control character: only whole characters
      // are replaced.
      if (IsHidden(character)) {
        out.push_back(' ');
      } else {
        out.append(character);
      }
      continue;
    }
    const auto byte = static_cast<unsigned char>(character[0]);
    out.push_back(byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte));
  }
  return out;
}

}  // namespace veltrane
