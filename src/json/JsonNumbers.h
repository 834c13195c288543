#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltrane {

// Number reading and writing with the rules the document follows, free of the
// process locale (a window toolkit may switch LC_NUMERIC).
class JsonNumbers {
 public:
  // Like C atof on the text's ASCII front: leading white space, a sign,
  // digits with one point and an exponent; stops at the first other unit;
  // 0 when nothing is read. Out of range gives +-HUGE_VAL or 0 as strtod does.
  [[nodiscard]] static double ReadDouble(std::u16string_view text);
  // The same for a token that passed the parser's number test (digits, one
  // point, exponent letters, signs and control units only), read by a faster
  // route that gives the same value.
  [[nodiscard]] static double ReadNumberToken(std::u16string_view token);
  // Like _wtoi64: leading white space, one sign, digits up to the first other
  // unit. Saturates at the 64-bit limits instead of overflowing.
  [[nodiscard]] static int64_t ReadInt64(std::u16string_view text);
  // Like StrToIntW: leading spaces, one sign, digits up to the first other
  // unit; wraps modulo 2^32 beyond the 32-bit range.
  [[nodiscard]] static int32_t ReadInt32(std::u16string_view text);

  // A double truncated toward zero into 64 bits; NaN is 0 and values past
  // the range saturate, where a plain cast would be undefined.
  [[nodiscard]] static int64_t TruncateToInt64(double value);

  // printf "%.13g" in the C locale, and plain decimal. out must hold
  // kFormatCapacity units; returns the length written.
  static constexpr size_t kFormatCapacity = 32;
  static size_t FormatDouble(double value, char16_t* out);
  static size_t FormatInteger(int64_t value, char16_t* out);
};

}  // namespace veltrane
