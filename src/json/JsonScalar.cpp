/*
 * Tells from a token's first unit whether it is a string, a literal or a number, and fills out to
 * match. Quoted tokens and literals return early; everything else, a misspelt literal included,
 * goes through one scan that checks the units and notes what makes a number a double, after which
 * JsonNumbers converts the text. On kParseBadToken out is left as it came.
 */
#include "json/JsonScalar.h"

#include <string_view>

#include "json/JsonNumbers.h"
#include "json/JsonParseCodes.h"
#include "json/NodeRecord.h"

namespace veltrane {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

int JsonScalar::Read(const JsonUnit* t, size_t length, JsonScalar& out) {
  char16_t first = length > 0 ? static_cast<char16_t>(t[0]) : 0;
  if (first == u'"' || first == u'\'') {
    // A lone quote would match itself as both first and last unit, hence the minimum of two.
    if (length < 2 || t[length - 1] != first) return kParseBadToken;
    out.type = kJsonString;
    return kParseOk;
  }
  // Literals compare as NUL-terminated texts, so a NUL may end the token early.
  auto isWord = [&](std::u16string_view word) {
    if (length < word.size() || (length > word.size() && t[word.size()] != 0)) return false;
    for (size_t k = 0; k < word.size(); ++k)
      if (t[k] != word[k]) return false;
    return true;
  };
  if (first == u'n' && isWord(u"null")) {
    out.type = kJsonNull;
    return kParseOk;
  }
  if (first == u't' && isWord(u"true")) {
    out.type = kJsonBoolean;
    out.boolean = true;
    return kParseOk;
  }
  if (first == u'f' && isWord(u"false")) {
    out.type = kJsonBoolean;
    out.boolean = false;
    return kParseOk;
  }
  bool point = false, exponent = false, sign = false, any = false;
  for (size_t k = 0; k < length; ++k) {
    char16_t c = t[k];
    if (c <= 0x20) continue;
    any = true;
    if (IsDigit(c)) continue;
    // A leading sign sets no flag, so "-12" stays an integer, while the minus in "1e-5" uses up
    // the one inner sign.
    if (k == 0) {
      if (c == u'.') {
        point = true;
      } else if (c != u'+' && c != u'-') {
        return kParseBadToken;
      }
    } else if (c == u'.') {
      if (point) return kParseBadToken;
      point = true;
    } else if (c == u'e' || c == u'E') {
      if (exponent) return kParseBadToken;
      exponent = true;
    } else if (c == u'+' || c == u'-') {
      if (sign) return kParseBadToken;
      sign = true;
    } else {
      return kParseBadToken;
    }
  }
  // A token made only of control units and spaces has nothing to read.
  if (!any) return kParseBadToken;
  std::u16string_view view(reinterpret_cast<const char16_t*>(t), length);
  // One flag is enough for a double: ".5" and "1e5" set one, "+7" sets none and goes to ReadInt64.
  if (point || exponent || sign) {
    out.type = kJsonDouble;
    out.number = JsonNumbers::ReadNumberToken(view);
  } else {
    out.type = kJsonInteger;
    out.integer = JsonNumbers::ReadInt64(view);
  }
  return kParseOk;
}

}  // namespace veltrane
