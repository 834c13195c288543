#include "json/ScriptLiteral.h"

#include "text/Encoding.h"

namespace veltrane {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendUnit(std::string& out, char16_t unit) {
  if (unit == u'\\' || unit == u'\'') {
    out += '\\';
    out += static_cast<char>(unit);
  } else if (unit >= 0x20 && unit <= 0x7E) {
    out += static_cast<char>(unit);
  } else {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 0xF];
  }
}

}  // namespace

void AppendScriptLiteral(std::string& out, std::u16string_view utf16) {
  out += '\'';
  for (char16_t unit : utf16) AppendUnit(out, unit);
  out += '\'';
}

void AppendScriptLiteral(std::string& out, std::string_view gbk) {
  out.reserve(out.size() + gbk.size() + gbk.size() / 4 + 2);
  out += '\'';
  size_t i = 0;
  while (i < gbk.size()) {
    auto byte = static_cast<unsigned char>(gbk[i]);
    if (byte < 0x80) {
      AppendUnit(out, byte);
      ++i;
      continue;
    }
    // Item data is mostly ASCII: only the runs of other characters go
    // through the converter. A run ends at a byte below 0x80 that starts a
    // character (a four-byte character holds digits), so no character is
    // cut in two.
    size_t end = i;
    while (end < gbk.size() && static_cast<unsigned char>(gbk[end]) >= 0x80)
      end += SystemCharLength(gbk.substr(end));
    for (char16_t unit : Utf16FromGbk(gbk.substr(i, end - i))) AppendUnit(out, unit);
    i = end;
  }
  out += '\'';
}

std::string ScriptLiteral(std::string_view gbk) {
  std::string out;
  AppendScriptLiteral(out, gbk);
  return out;
}

}  // namespace veltrane
