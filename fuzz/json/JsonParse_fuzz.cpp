// libFuzzer target: any bytes to the parser, in both forms and every mode,
// then the writer, a copy and a few reads over whatever tree came out.
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//     -fno-sanitize-recover=all -Isrc fuzz/json/JsonParse_fuzz.cpp \
//     $(ls src/json/*.cpp | grep -v Script) src/text/Encoding.cpp \
//     src/text/IconvHandle.cpp -o /tmp/json_parse_fuzz
//   /tmp/json_parse_fuzz -max_total_time=60 -max_len=512
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/JsonDocument.h"
#include "json/JsonParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int mode = data[0] & 3;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  using veltrane::JsonDocument;

  JsonDocument doc;
  int code = 0, position = 0;
  bool ok = doc.Parse(text, mode, &code, &position);
  if (ok != (code == 0) || code > 0 || code < -7) __builtin_trap();
  if (code != 0 && code != -2 && (position < 0 || static_cast<size_t>(position) > size + 1))
    __builtin_trap();
  if (!ok && doc.GetCount() != 0) __builtin_trap();
  std::string json = doc.ToJson();
  std::string pretty = doc.ToJson("", true, false);
  (void)doc.GetText("a.b[0]");
  (void)doc.GetInt64("[0]");
  veltrane::JsonNode copy = doc.Clone();
  if (copy.IsAttached() && copy.GetType() != doc.GetType()) __builtin_trap();

  // The same bytes as UTF-16LE: odd lengths, lone surrogates, NUL units.
  JsonDocument wide;
  ok = wide.ParseW(text, mode, &code, &position);
  if (ok != (code == 0)) __builtin_trap();
  (void)wide.ToJsonW();
  (void)wide.GetTextW();
  (void)wide.Merge("", json, mode, true);
  (void)wide.ParseAt("x", json, mode);
  return 0;
}
