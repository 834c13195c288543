/*
 * Converts between UTF-16 text and numbers without consulting the process locale. Floating-point
 * input first passes through AsciiFront, which skips white space and narrows the ASCII run into a
 * NUL-terminated byte buffer for strtod_l or from_chars, while the integer readers work on the
 * UTF-16 units directly. The writers format into a local byte buffer and widen that into the
 * caller's. Apart from the C locale object made on first use, calls share no state.
 */
#include "json/JsonNumbers.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace veltrane {
namespace {

bool IsCSpace(char16_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

size_t Widen(const char* from, const char* to, char16_t* out) {
  size_t n = 0;
  for (const char* p = from; p != to; ++p) out[n++] = static_cast<char16_t>(*p);
  return n;
}

}  // namespace

namespace {

// The text's ASCII front after leading white space, as bytes: everything
// from the first other unit on would stop atof anyway.
struct AsciiFront {
  explicit AsciiFront(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    size_t end = i;
    while (end < text.size() && text[end] != 0 && text[end] < 0x80) ++end;
    size = end - i;
    data = small;
    // One byte is reserved for the NUL, so 127 units still fit the inline array and 128 move to
    // the string.
    if (size >= sizeof(small)) {
      large.resize(size + 1);
      data = large.data();
    }
    for (size_t k = 0; k < size; ++k) data[k] = static_cast<char>(text[i + k]);
    data[size] = '\0';
  }
  char small[128];
  std::string large;
  // Points into small or large of this same object, so a copy would still refer to the buffers of
  // its source.
  char* data;
  size_t size;
};

}  // namespace

double JsonNumbers::ReadDouble(std::u16string_view text) {
  AsciiFront front(text);
  return strtod_l(front.data, nullptr, CLocale());
}

double JsonNumbers::ReadNumberToken(std::u16string_view token) {
  AsciiFront front(token);
  const char* p = front.data;
  bool negative = false;
  // from_chars accepts no leading plus, so the sign is consumed here and applied at the end.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Also turns away a second minus and the words inf and nan, which from_chars would accept.
  if (!((*p >= '0' && *p <= '9') || *p == '.')) return 0.0;
  double value = 0.0;
  auto [stop, error] =
      std::from_chars(p, front.data + front.size, value, std::chars_format::general);
  (void)stop;
  if (error == std::errc::invalid_argument) return 0.0;
  // from_chars leaves value untouched when out of range, so strtod_l rereads the front, sign
  // included, to tell overflow from underflow.
  if (error == std::errc::result_out_of_range) return strtod_l(front.data, nullptr, CLocale());
  return negative ? -value : value;
}

int64_t JsonNumbers::ReadInt64(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    uint64_t digit = text[i] - u'0';
    // Tests before multiplying, so magnitude never passes limit. For positive input,
    // 922337203685477580 followed by 7 is accepted, but followed by 8 the right side drops to
    // 922337203685477579 and the result saturates.
    if (saturated || magnitude > (limit - digit) / 10) {
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (saturated)
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  // Unsigned negation lets a magnitude of 2^63 become the minimum without signed overflow.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

int32_t JsonNumbers::ReadInt32(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  // Unsigned arithmetic keeps the wrap well defined: 4294967297 ends up as 1.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<uint32_t>(text[i] - u'0');
  if (negative) value = 0 - value;
  return static_cast<int32_t>(value);
}

int64_t JsonNumbers::TruncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // As a double this literal is 2^63, so >= is needed; the next double below it still fits the
  // cast.
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

size_t JsonNumbers::FormatDouble(double value, char16_t* out) {
  char buffer[kFormatCapacity];
  // Thirteen significant digits absorb binary rounding noise, so 0.1 + 0.2 is written as 0.3. No
  // NUL follows the text.
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 13);
  if (error != std::errc()) return 0;
  return Widen(buffer, end, out);
}

size_t JsonNumbers::FormatInteger(int64_t value, char16_t* out) {
  char buffer[kFormatCapacity];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  if (error != std::errc()) return 0;
  return Widen(buffer, end, out);
}

}  // namespace veltrane
