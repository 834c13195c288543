#include "http/HeaderText.h"

#include "text/TextHelpers.h"

namespace veltrane {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Capitalises every "-"-separated piece of a header name. The name is split
// as every text is split, so a trailing "-" leaves no piece after it and
// is gone from the rebuilt name ("x-" becomes "X").
std::string CapitalizeNamePieces(std::string_view name) {
  if (name.find('-') == std::string_view::npos) return CapitalizeFirst(name);
  std::string out;
  out.reserve(name.size());
  bool first = true;
  for (const std::string& piece : SplitText(name, "-")) {
    if (!first) out += '-';
    out += CapitalizeFirst(piece);
    first = false;
  }
  return out;
}

}  // namespace

std::string CapitalizeHeaderNames(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const std::string& line : SplitText(text, kLineBreak)) {
    std::ptrdiff_t colon = FindText(line, ":");
    if (colon < 1) continue;
    auto nameLength = static_cast<size_t>(colon - 1);
    out += CapitalizeNamePieces(std::string_view(line).substr(0, nameLength));
    out.append(line, nameLength);
    out += kLineBreak;
  }
  if (!out.empty()) out.resize(out.size() - kLineBreak.size());
  return out;
}

std::string CapitalizeFirst(std::string_view text) {
  std::string out(text);
  if (!out.empty()) out[0] = UpperAscii(out[0]);
  return out;
}

std::string HeaderName(std::string_view line) {
  std::ptrdiff_t colon = FindText(line, ":");
  if (colon < 1) return {};
  return TrimText(line.substr(0, static_cast<size_t>(colon - 1)));
}

std::string HeaderValue(std::string_view line) {
  std::ptrdiff_t colon = FindText(line, ":");
  if (colon < 1) return {};
  return TrimText(line.substr(static_cast<size_t>(colon)));
}

}  // namespace veltrane
