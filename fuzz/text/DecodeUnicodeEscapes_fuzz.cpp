// libFuzzer target: DecodeUnicodeEscapes (and the byte-pair fallback it
// shares with BytesAsUnicodeText) on any bytes, as the JD stock service's
// answer reaches it. Printable ASCII without "\" or "%" holds no escape and
// must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/InputParts.h"
#include "text/ResponseDecoding.h"

namespace {

bool PlainAscii(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E || c == '\\' || c == '%') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = veltrane::fuzz::AsText(data, size);
  const std::string decoded = veltrane::DecodeUnicodeEscapes(input);
  if (PlainAscii(input) && decoded != input) __builtin_trap();
  (void)veltrane::BytesAsUnicodeText(input);
  return 0;
}
