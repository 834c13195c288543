/*
 * Strips one CR LF from each end of the caller's string in place, then filters a copy by looking
 * at neighbours in that string, never in the output.
 */
#include "text/ListCleanup.h"

namespace veltrane {

std::string RemoveBlankLines(std::string& text) {
  if (text.starts_with("\r\n")) text.erase(0, 2);
  if (text.ends_with("\r\n")) text.erase(text.size() - 2);

  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && (i == 0 || isBreak(text[i - 1]))) continue;
    if (c == '\n' && (i + 1 == text.size() || isBreak(text[i + 1]))) continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace veltrane
