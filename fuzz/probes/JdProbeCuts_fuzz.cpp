// libFuzzer target: the JD probe's cuts, in the probe's order, on fuzzed
// answers instead of the shop's: the item page (with its response headers),
// the customer-service check and the stock service. No network, no globals.
// Input: headers, page, chat answer and stock answer, split by the part
// separator (common/InputParts.h).
//
// ProbeJdItem does these steps between its requests; they are repeated here
// step for step because the probe keeps them inline. When the page stops
// the probe early, the chat and stock cuts still run on their own, so that
// fuzzed pages do not starve them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/InputParts.h"
#include "json/JsonDocument.h"
#include "probes/JdProbe.h"
#include "probes/PageText.h"
#include "testing/WorkerStack.h"
#include "text/Encoding.h"
#include "text/ResponseDecoding.h"
#include "text/TextHelpers.h"

namespace {

using namespace veltrane;

bool Contains(const std::string& text, const std::string& part) { return FindText(text, part) > 0; }

struct PageCuts {
  std::string category;
  std::string name;
  bool offShelf = false;
};

PageCuts CutPage(const std::string& body, const std::string& headers) {
  static const std::string kOffShelf = SysText("已下柜");
  PageCuts cuts;
  const std::string page = PageAsSystemText(body, headers);
  cuts.category = TextBetween(page, "cat: [", "],");
  const std::string title = TextBetween(page, "<title>", "</title>");
  cuts.name = JdItemNameFromTitle(title);
  // The name is a piece of the title, and both are pieces of the page.
  if (title.find(cuts.name) == std::string::npos) __builtin_trap();
  if (page.find(cuts.category) == std::string::npos) __builtin_trap();
  if (cuts.name.empty()) return cuts;
  cuts.offShelf = Contains(page, kOffShelf);
  return cuts;
}

std::string CutChat(const std::string& answer, JsonDocument& document) {
  const std::string chat = Utf8ToGbk(answer);
  document.Parse(TextBetween(chat, "(", ")"));
  return document.GetText("venderId");
}

// The alert text when the stock answer says "有货", else empty; "-1" as the
// price ends the check before the stock test, as in the probe.
std::string CutStock(const std::string& answer, const std::string& name, JsonDocument& document) {
  static const std::string kInStock = SysText("有货");
  static const std::string kShipperHead = SysText("\r\n配送方式：");
  document.Parse(JdStockAnswerAsJson(answer));
  const std::string stockText = document.GetText("stock.stockDesc");
  const std::string price = document.GetText("stock.jdPrice.p");
  if (price == "-1") return {};
  const std::string shipper = TextBetween(document.GetText("stock.serviceInfo"), "red'>", "<");
  if (!Contains(stockText, kInStock)) return {};
  return name + kShipperHead + shipper + stockText;
}

}  // namespace

namespace {

int OneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 4);
  const std::string& headers = parts[0];
  const std::string& body = parts[1];
  const std::string& chat = parts[2];
  const std::string& stock = parts[3];

  JsonDocument document;
  const PageCuts page = CutPage(body, headers);
  const bool probeGoesOn = !page.name.empty() && !page.offShelf;
  (void)CutChat(chat, document);
  (void)CutStock(stock, probeGoesOn ? page.name : std::string("?"), document);
  return 0;
}

}  // namespace

// On a thread with a worker's stack, as the probes run: a walk that
// recurses on the input's depth overflows there and is found.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)veltrane::testing::RunOnWorkerStack([&] { (void)OneInput(data, size); });
  return 0;
}
