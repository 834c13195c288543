// libFuzzer target: the Tmall probe's cuts, in the probe's order, on a
// fuzzed mobile item page: the off-shelf mark, the item data script cut out
// and cleaned, ScriptJson's parse and the three reads, and the sale time
// text. No network, no globals. Input: response headers and page, split by
// the part separator (common/InputParts.h).
//
// ProbeTmallItem does these steps between its request and its alert; they
// are repeated here step for step because the probe keeps them inline.
// When the off-shelf mark stops the probe, the data cuts still run, so that
// fuzzed marks do not starve them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/InputParts.h"
#include "json/JsonNesting.h"
#include "json/ScriptJson.h"
#include "probes/PageText.h"
#include "probes/TmallProbe.h"
#include "testing/WorkerStack.h"
#include "text/Encoding.h"
#include "text/ListCleanup.h"
#include "text/NumberText.h"
#include "text/TextHelpers.h"
#include "text/TimeUtilities.h"

namespace {

using namespace veltrane;

std::string ObjectText(ScriptJson& json, const char* path) { return json.GetObject(path).ToText(); }

void CutItemData(const std::string& page) {
  ScriptJson json;
  std::string cut = TextBetween(page, "_DATA_Mdskip =", "</script> ");
  if (cut.size() > kMaxItemDataBytes) return;
  std::string data = RemoveBlankLines(cut);
  TrimSpacesInPlace(data);
  if (!data.empty() && (data.front() == ' ' || data.back() == ' ')) __builtin_trap();
  if (JsonNestsDeeperThan(data, ScriptJson::kMaxParseDepth)) return;
  json.Parse(data);
  const std::string title = json.GetText("item.title");
  if (title.empty()) return;
  const std::int64_t startTime = TextToInt64(ObjectText(json, "trade.startTime"));
  const std::string quantity = ObjectText(json, "skuCore.sku2info['0'].quantity");
  // The probe compares the start with the clock first; the text is made here
  // for every scheduled start so that the run stays deterministic.
  if (startTime > kScheduledSaleInstant) {
    (void)TextDropRight(TextAfterLast(TimestampToLocalText(std::to_string(startTime)), " "), 3);
    return;
  }
  (void)(TextToInt(quantity) > kQuantityThreshold);
}

}  // namespace

namespace {

int OneInput(const uint8_t* data, size_t size) {
  static const std::string kOffShelf = SysText("已下架");
  const auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 2);
  const std::string page = PageAsSystemText(parts[1], parts[0]);
  (void)(FindSubtext(page, kOffShelf) > 0);
  CutItemData(page);
  return 0;
}

}  // namespace

// On a thread with a worker's stack, as the probes run: a walk that
// recurses on the input's depth overflows there and is found.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)veltrane::testing::RunOnWorkerStack([&] { (void)OneInput(data, size); });
  return 0;
}
