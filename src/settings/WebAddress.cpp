/*
 * Tests an address against two schemes by comparing its first characters, and treats a match of
 * non-zero length as a web address.
 */
#include "settings/WebAddress.h"

namespace veltrane {
namespace {

// `lowerPrefix` must already be in lower case, since only `text` is folded, and only its ASCII
// letters.
bool StartsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

}  // namespace

std::size_t WebSchemeLength(std::string_view address) {
  for (std::string_view scheme : {std::string_view("https://"), std::string_view("http://")})
    if (StartsWithIgnoringCase(address, scheme)) return scheme.size();
  return 0;
}

bool IsWebAddress(std::string_view address) { return WebSchemeLength(address) != 0; }

}  // namespace veltrane
