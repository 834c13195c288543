// libFuzzer target: read paths over a fuzzed document, the way the JD probe
// and the promotion link read theirs. Input: a mode byte (its low two bits
// are the parse mode), a path up to the first newline, then the JSON text.
// A path that Exists must read a value, one that reads none gives empty
// text, and no read changes the document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/InputParts.h"
#include "json/JsonDocument.h"
#include "testing/WorkerStack.h"

namespace {

int OneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int mode = data[0] & 3;
  std::string_view rest = veltrane::fuzz::AsText(data + 1, size - 1);
  const size_t newline = rest.find('\n');
  const std::string_view path = rest.substr(0, newline);
  const std::string_view text =
      newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);

  veltrane::JsonDocument doc;
  if (!doc.Parse(text, mode)) return 0;
  const std::string before = doc.ToJson();
  const int type = doc.GetType(path);
  if (type < -1 || type > 6) __builtin_trap();
  // Exists is false for a path without steps, which still reads the root.
  if (doc.Exists(path) && type == -1) __builtin_trap();
  const std::string value = doc.GetText(path);
  if (type == -1 && !value.empty()) __builtin_trap();
  (void)doc.GetNumberText(path);
  (void)doc.GetInt64(path);
  (void)doc.GetDouble(path);
  (void)doc.GetBool(path);
  (void)doc.GetCount(path);
  (void)doc.ToJson(path);
  (void)doc.GetParent(path);
  if (doc.ToJson() != before) __builtin_trap();
  return 0;
}

}  // namespace

// On a thread with a worker's stack, as the probes run: a walk that
// recurses on the input's depth overflows there and is found.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)veltrane::testing::RunOnWorkerStack([&] { (void)OneInput(data, size); });
  return 0;
}
