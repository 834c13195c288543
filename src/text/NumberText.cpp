/*
 * Parses a leading decimal number by hand, clamping at the limits of 64 bits; the int version
 * clamps that result again to its own range.
 */
#include "text/NumberText.h"

#include <algorithm>
#include <limits>

namespace veltrane {

std::int64_t TextToInt64(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate as a negative number: its range holds the minimum exactly.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool clamped = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // Tested before multiplying, so the next line cannot overflow: after 922337203685477580 a
    // digit 8 still fits and a 9 clamps.
    if (value < (kMin + digit) / 10) {
      clamped = true;
      break;
    }
    value = value * 10 - digit;
  }
  if (clamped) return negative ? kMin : std::numeric_limits<std::int64_t>::max();
  if (negative) return value;
  // The minimum has no positive counterpart, so negating it would overflow: 9223372036854775808
  // without a minus gives the maximum.
  return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

int TextToInt(std::string_view text) {
  std::int64_t value = TextToInt64(text);
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

}  // namespace veltrane
