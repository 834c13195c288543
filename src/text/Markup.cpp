/*
 * Copies the stretches between tags in one forward pass; at the first unclosed "<", or once none
 * is left, the remaining text is appended whole.
 */
#include "text/Markup.h"

namespace veltrane {

std::string WithoutTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('<', i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace veltrane
