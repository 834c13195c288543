// libFuzzer target: CapitalizeHeaderNames on any header text, with the
// header line helpers. Checks the promises that hold for any text: no more
// lines come out than went in, each holds a ":", and from that ":" on every
// line is as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/InputParts.h"
#include "http/HeaderText.h"
#include "text/TextHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltrane;
  const std::string_view text = fuzz::AsText(data, size);
  const std::string result = CapitalizeHeaderNames(text);
  const auto in = SplitText(text, "\r\n");
  const auto out = SplitText(result, "\r\n");
  if (out.size() > in.size()) __builtin_trap();
  for (const std::string& line : out) {
    // The first ":" that is a character of its own, as the routine looks for
    // it (after a byte of 0x81 or above, a ":" byte is the second half).
    const std::ptrdiff_t colon = FindText(line, ":");
    if (colon < 1) __builtin_trap();
    const std::string_view rest = std::string_view(line).substr(static_cast<size_t>(colon - 1));
    if (text.find(rest) == std::string_view::npos) __builtin_trap();
    (void)HeaderName(line);
    (void)HeaderValue(line);
  }
  (void)CapitalizeFirst(text);
  return 0;
}
