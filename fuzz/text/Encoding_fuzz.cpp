// libFuzzer target: every code page conversion on the same bytes, taken as
// UTF-8, as GBK and as UTF-16LE. Checks what holds for any input: UTF-16
// bytes survive the trip through code units, well-formed UTF-8 survives the
// trip through UTF-16, Utf8CharLength agrees with a plain decoder, and GBK
// text that converts without a "?" converts back to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/InputParts.h"
#include "text/Encoding.h"
#include "text/ResponseDecoding.h"

namespace {

using namespace veltrane;

// Length of the well-formed UTF-8 character at the front, or 0: shortest
// form only, no surrogates, nothing past U+10FFFF.
std::size_t PlainUtf8Length(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return 1;
  std::size_t length;
  char32_t value;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  if (length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) return 0;
  if (length == 4 && (value < 0x10000 || value > 0x10FFFF)) return 0;
  return length;
}

bool WellFormedUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = PlainUtf8Length(text);
    if (Utf8CharLength(text) != length) __builtin_trap();
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);

  const std::u16string units = Utf16FromLeBytes(bytes);
  if (Utf16LeBytes(units) != bytes.substr(0, size & ~std::size_t{1})) __builtin_trap();
  (void)GbkFromUtf16(units);
  (void)Utf8FromUtf16(units);
  (void)BytesAsUnicodeText(bytes);

  const std::u16string fromUtf8 = Utf16FromUtf8(bytes);
  if (WellFormedUtf8(bytes) && Utf8FromUtf16(fromUtf8) != bytes) __builtin_trap();
  (void)GbkFromUtf8(bytes);
  (void)Utf8ToGbk(bytes);

  const std::string utf8 = Utf8FromGbk(bytes);
  const std::u16string fromGbk = Utf16FromGbk(bytes);
  if (bytes.find('?') == std::string_view::npos && utf8.find('?') == std::string::npos &&
      GbkFromUtf8(utf8) != bytes)
    __builtin_trap();
  if (Utf8FromUtf16(fromGbk) != utf8) __builtin_trap();
  return 0;
}
