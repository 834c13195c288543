#include "text/ResponseDecoding.h"

#include <optional>

#include "text/Encoding.h"

namespace veltrane {
namespace {

// While the text is handled as a literal body, CR LF and the single quote
// stand in as these, so that the literal neither breaks nor ends early.
constexpr std::string_view kLineBreakPlaceholder = "{$}";
constexpr std::string_view kRightSingleQuote = "\xA1\xAF";  // U+2019 in GBK

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The value of `count` hex digits at `at`, or -1 when there are fewer.
int HexAt(std::u16string_view s, size_t at, size_t count) {
  if (at + count > s.size()) return -1;
  int value = 0;
  for (size_t k = 0; k < count; ++k) {
    int digit = HexValue(s[at + k]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool IsLineTerminator(char16_t c) {
  return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

bool IsOctalDigit(char16_t c) { return c >= u'0' && c <= u'7'; }

// The value of `body` as the inside of a single-quoted ECMAScript string
// literal (with the legacy octal escapes that non-strict code allows), or
// nothing when it is no valid literal body.
std::optional<std::u16string> ReadSingleQuotedBody(std::u16string_view body) {
  std::u16string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    char16_t c = body[i];
    if (c == u'\'' || IsLineTerminator(c)) return std::nullopt;
    if (c != u'\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= body.size()) return std::nullopt;
    char16_t e = body[i + 1];
    i += 2;
    switch (e) {
      case u'b':
        out.push_back(u'\b');
        break;
      case u't':
        out.push_back(u'\t');
        break;
      case u'n':
        out.push_back(u'\n');
        break;
      case u'v':
        out.push_back(u'\v');
        break;
      case u'f':
        out.push_back(u'\f');
        break;
      case u'r':
        out.push_back(u'\r');
        break;
      case u'\r':
        if (i < body.size() && body[i] == u'\n') ++i;
        break;  // line continuation
      case u'\n':
      case u'\u2028':
      case u'\u2029':
        break;  // line continuation
      case u'x':
      case u'u': {
        size_t digits = e == u'x' ? 2 : 4;
        int value = HexAt(body, i, digits);
        if (value < 0) return std::nullopt;
        out.push_back(static_cast<char16_t>(value));
        i += digits;
        break;
      }
      default:
        if (IsOctalDigit(e)) {
          int value = e - u'0';
          size_t more = e <= u'3' ? 2 : 1;
          for (; more > 0 && i < body.size() && IsOctalDigit(body[i]); --more, ++i)
            value = value * 8 + (body[i] - u'0');
          out.push_back(static_cast<char16_t>(value));
        } else {
          out.push_back(e);
        }
    }
  }
  return out;
}

// unescape() of ECMA-262 Annex B: %uHHHH and %HH become code units, any
// other "%" stays.
std::u16string Unescape(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == u'%') {
      if (i + 1 < s.size() && s[i + 1] == u'u') {
        int value = HexAt(s, i + 2, 4);
        if (value >= 0) {
          out.push_back(static_cast<char16_t>(value));
          i += 6;
          continue;
        }
      }
      int value = HexAt(s, i + 1, 2);
      if (value >= 0) {
        out.push_back(static_cast<char16_t>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
    ++i;
  }
  return out;
}

// The text made ready to stand between single quotes, in one character-wise
// pass: each CR LF becomes "{$}", then a leading lone CR is dropped, each
// "\u" becomes "%u" (unescape() decodes it later) and each "'" becomes the
// right single quotation mark. The trail bytes of a character belong to it
// and are never replaced.
std::string PrepareLiteralBody(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t i = 0;
  // Dropping a leading lone CR after the pairs are gone lets an answer that
  // starts with a stray CR still decode.
  if (text.starts_with('\r') && !text.starts_with("\r\n")) i = 1;
  while (i < text.size()) {
    char c = text[i];
    if (const size_t length = SystemCharLength(text.substr(i)); length > 1) {
      out.append(text.substr(i, length));
      i += length;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out.append(kLineBreakPlaceholder);
      i += 2;
    } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
      out.append("%u");
      i += 2;
    } else if (c == '\'') {
      out.append(kRightSingleQuote);
      ++i;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

// The part of a text before its first zero: system texts are zero-terminated,
// so whatever an answer holds after a zero byte (or a decoded zero
// character) was never part of the text.
template <typename Char>
std::basic_string_view<Char> UpToZero(std::basic_string_view<Char> text) {
  return text.substr(0, text.find(Char{}));
}

// Bytes read pairwise as UTF-16LE code units, as a text: up to the first zero
// unit.
std::u16string UnitsAsText(std::string_view bytes) {
  std::u16string units = Utf16FromLeBytes(bytes);
  units.resize(UpToZero(std::u16string_view(units)).size());
  return units;
}

// Puts back what the placeholders stood for: every U+2019 becomes "'" and
// every "{$}" a CR LF.
std::u16string RestorePlaceholders(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\u2019') {
      out.push_back(u'\'');
    } else if (text.substr(i, 3) == u"{$}") {
      out.append(u"\r\n");
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8Bytes) {
  // A zero byte is never part of a longer UTF-8 sequence, so cutting the
  // bytes there cuts the text exactly where its GBK form would end.
  return GbkFromUtf8(UpToZero(utf8Bytes));
}

std::string DecodeUnicodeEscapes(std::string_view text) {
  std::string prepared = PrepareLiteralBody(UpToZero(text));
  std::u16string decoded;
  if (auto value = ReadSingleQuotedBody(Utf16FromGbk(prepared))) {
    // The decoded value is a system text too, so an escaped zero ends it;
    // one that ends at once counts as no result and takes the fallback.
    decoded = Unescape(*value);
    decoded.resize(UpToZero(std::u16string_view(decoded)).size());
  }
  if (decoded.empty()) decoded = UnitsAsText(prepared);
  return GbkFromUtf16(RestorePlaceholders(decoded));
}

std::string BytesAsUnicodeText(std::string_view bytes) { return GbkFromUtf16(UnitsAsText(bytes)); }

}  // namespace veltrane
