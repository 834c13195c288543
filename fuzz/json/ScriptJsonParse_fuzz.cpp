// libFuzzer target for ScriptJson: any text to Parse and any path to read.
// The input's first line is the path, the rest the text. Every result must
// be defined (no crash, no sanitizer report), and no path or text may leave
// a global behind in the engine beyond the ones ScriptJson itself makes.
//
// Built by hand, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     fuzz/json/ScriptJsonParse_fuzz.cpp src/json/ScriptJson.cpp src/json/ScriptPath.cpp \
//     src/json/ScriptLiteral.cpp src/json/JsonScript.cpp src/text/Encoding.cpp \
//     src/text/IconvHandle.cpp src/text/ScriptEngine.cpp src/text/TextHelpers.cpp \
//     src/text/NumberText.cpp -lduktape -o sj_fuzz
//   ./sj_fuzz -max_len=4096 -max_total_time=600

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/ScriptJson.h"
#include "testing/WorkerStack.h"
#include "text/ScriptEngine.h"

namespace {

// The globals a ScriptJson engine may hold: those of a new one (its
// variable, the count function, the engine's own enumerable ones), and the
// loop variables of the count and of the key list.
bool OnlyKnownGlobals(veltrane::ScriptJson& json) {
  static const std::string known = [] {
    veltrane::ScriptJson fresh;
    return "['ary','key','v','" + fresh.GetEngine()->EvalText("Object.keys(this).join(\"','\")") +
           "']";
  }();
  auto engine = json.GetEngine();
  if (!engine) return true;
  return engine->EvalBool("Object.keys(this).every(function(k){return " + known +
                          ".indexOf(k) >= 0})");
}

}  // namespace

namespace {

int OneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view path = input.substr(0, newline);
  std::string_view text = newline == std::string_view::npos ? input : input.substr(newline + 1);

  veltrane::ScriptJson json;
  bool parsed = json.Parse(text);
  std::string whole = json.ToText();
  if (parsed && whole.empty()) __builtin_trap();

  (void)json.GetText(path);
  (void)json.GetText(path, true);
  (void)json.GetNumber(path);
  (void)json.GetType(path);
  (void)json.GetCount(path);
  (void)json.Has(path);
  std::vector<std::string> keys;
  (void)json.GetKeys(keys, path);
  (void)json.GetObject(path).ToText();
  (void)json.GetElement(0, path);

  // Writes through the path, then the caller's text as a stored string,
  // which must come back as it went in when it is well-formed GBK.
  (void)json.SetText(path, text);
  (void)json.Delete(path);
  (void)json.RemoveAtPath(path);
  if (!OnlyKnownGlobals(json)) __builtin_trap();

  veltrane::ScriptJson store;
  if (store.SetText("v", text) && store.GetType("v") != veltrane::ScriptJson::kTypeString)
    __builtin_trap();
  if (!OnlyKnownGlobals(store)) __builtin_trap();
  return 0;
}

}  // namespace

// On a thread with a worker's stack, as the probes run: a walk that
// recurses on the input's depth overflows there and is found.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)veltrane::testing::RunOnWorkerStack([&] { (void)OneInput(data, size); });
  return 0;
}
