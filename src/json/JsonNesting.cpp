#include "json/JsonNesting.h"

#include "text/Encoding.h"

namespace veltrane {

bool JsonNestsDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (inString) {
      if (c == '\\') {
        i += 1 + SystemCharLength(text.substr(i + 1));
        continue;
      }
      if (c == '"') inString = false;
      // Steps as the conversion for the engine does: a lead byte whose next
      // byte is a quote is a character of its own, and the quote ends the
      // string there too.
      i += SystemCharLength(text.substr(i));
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    ++i;
  }
  return false;
}

}  // namespace veltrane
