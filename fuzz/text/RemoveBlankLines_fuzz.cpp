// libFuzzer target: RemoveBlankLines on any bytes, checked against a plain
// model of its rule: one CR LF off the front and one off the end (the
// caller's text receives that), then every CR at the start or after a line
// break byte and every LF at the end or before one deleted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/InputParts.h"
#include "text/ListCleanup.h"

namespace {

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

std::string ExpectedTrimmed(std::string text) {
  if (text.starts_with("\r\n")) text.erase(0, 2);
  if (text.ends_with("\r\n")) text.erase(text.size() - 2);
  return text;
}

std::string ExpectedResult(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && (i == 0 || IsBreak(text[i - 1]))) continue;
    if (c == '\n' && (i + 1 == text.size() || IsBreak(text[i + 1]))) continue;
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(veltrane::fuzz::AsText(data, size));
  const std::string trimmed = ExpectedTrimmed(text);
  const std::string result = veltrane::RemoveBlankLines(text);
  if (text != trimmed) __builtin_trap();
  if (result != ExpectedResult(trimmed)) __builtin_trap();
  return 0;
}
