// libFuzzer target: ScriptJson's Parse on any text, then the three reads the
// Tmall probe makes: the title as text, the start time and the quantity as
// member objects read with ToText. A member object's text must match what
// the engine itself writes for that member, and must print the same again
// once parsed (the member object answers ToText without its engine on that
// promise).
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/InputParts.h"
#include "json/ScriptJson.h"
#include "testing/WorkerStack.h"

namespace {

int OneInput(const uint8_t* data, size_t size) {
  veltrane::ScriptJson json;
  (void)json.Parse(veltrane::fuzz::AsText(data, size));
  (void)json.GetText("item.title");
  const std::string start = json.GetObject("trade.startTime").ToText();
  const std::string quantity = json.GetObject("skuCore.sku2info['0'].quantity").ToText();
  if (start != json.GetJson("trade.startTime")) __builtin_trap();
  if (quantity != json.GetJson("skuCore.sku2info['0'].quantity")) __builtin_trap();
  for (const std::string& member : {start, quantity}) {
    if (member.empty()) continue;
    veltrane::ScriptJson again;
    (void)again.Parse(member);
    if (again.ToText() != member) __builtin_trap();
  }
  return 0;
}

}  // namespace

// On a thread with a worker's stack, as the probes run: a walk that
// recurses on the input's depth overflows there and is found.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)veltrane::testing::RunOnWorkerStack([&] { (void)OneInput(data, size); });
  return 0;
}
