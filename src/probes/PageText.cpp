#include "probes/PageText.h"

#include "text/Encoding.h"
#include "text/TextHelpers.h"

namespace veltrane {
namespace {

// The charset a Content-Type value or meta tag names, lower case, or empty.
std::string CharsetIn(std::string_view text) {
  std::ptrdiff_t at = FindSubtext(text, "charset", 1, true);
  if (at < 0) return {};
  std::size_t i = static_cast<std::size_t>(at - 1) + 7;
  while (i < text.size() && (text[i] == ' ' || text[i] == '=' || text[i] == '"' || text[i] == '\''))
    ++i;
  std::string name;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_'))
      break;
    name.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return name;
}

bool NamesUtf8(const std::string& charset) { return charset == "utf-8" || charset == "utf8"; }

}  // namespace

std::string PageAsSystemText(std::string body, std::string_view responseHeaders) {
  std::string declared;
  for (const std::string& line : SplitText(responseHeaders, "\r\n")) {
    if (FindSubtext(line, "content-type:", 1, true) == 1) declared = CharsetIn(line);
  }
  if (declared.empty()) {
    // Only the head of the page declares its charset; the body below it is
    // the shop's text and may mention anything.
    constexpr std::size_t kHeadBytes = 4096;
    std::string_view head(body.data(), std::min(body.size(), kHeadBytes));
    std::ptrdiff_t meta = FindSubtext(head, "<meta", 1, true);
    while (meta > 0 && declared.empty()) {
      std::string_view tag = head.substr(static_cast<std::size_t>(meta - 1));
      tag = tag.substr(0, tag.find('>'));
      declared = CharsetIn(tag);
      meta = FindSubtext(head, "<meta", meta + 5, true);
    }
  }
  if (NamesUtf8(declared)) return GbkFromUtf8(body);
  return body;
}

}  // namespace veltrane
