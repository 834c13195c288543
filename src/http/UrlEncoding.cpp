/*
 * Escapes text for addresses and form bodies byte by byte: unreserved characters, and those
 * PercentEncode is told to keep, are copied, and AppendEscaped writes the rest.
 */
#include "http/UrlEncoding.h"

namespace veltrane {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void AppendEscaped(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

}  // namespace

std::string PercentEncode(std::string_view bytes, std::string_view keep) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // Where char is signed, byte 0xE4 is negative; without the cast it would pass the c < 0x80
    // test, which has high bytes escaped even when `keep` lists them.
    auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c) || (c < 0x80 && keep.find(ch) != std::string_view::npos)) {
      out.push_back(ch);
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

std::string FormEncode(std::string_view utf8) {
  std::string out;
  // Three output bytes per input byte is the worst case.
  out.reserve(utf8.size() * 3);
  for (char ch : utf8) {
    auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out.push_back(ch);
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

}  // namespace veltrane
