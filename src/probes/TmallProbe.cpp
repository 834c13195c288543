#include "probes/TmallProbe.h"

#include "http/UrlEncoding.h"
#include "http/WebRequest.h"
#include "json/JsonNesting.h"
#include "json/ScriptJson.h"
#include "monitor/EventLog.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorSession.h"
#include "probes/AlertActions.h"
#include "probes/LogField.h"
#include "probes/PageText.h"
#include "probes/ServiceFailure.h"
#include "text/Encoding.h"
#include "text/ListCleanup.h"
#include "text/NumberText.h"
#include "text/TextHelpers.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

std::string ObjectText(ScriptJson& json, const char* path) { return json.GetObject(path).ToText(); }

}  // namespace

void ProbeTmallItem(MonitorSession& g, int index) {
  const std::uint64_t check = BeginCheck(g);
  const Settings& settings = g.settings;
  ServiceHealth& health = g.shopHealth.tmallItemPage;
  const std::string itemId = g.tmallItems[static_cast<std::size_t>(index) - 1];
  static const std::string kShopItem = SysText("天猫商品");
  ScriptJson json;

  const int row = g.regionIndex;
  const std::string& areaId = g.tmallAreaIds[static_cast<std::size_t>(row) - 1];
  std::string headers;
  RequestOutcome outcome;
  std::string body =
      WebRequest(settings.tmallMobileItemHost + "/item.htm?id=" + PercentEncode(itemId, ",") +
                     "&areaId=" + PercentEncode(areaId, ","),
                 {.responseHeaders = &headers,
                  .outcome = &outcome,
                  .cancel = &g.runCancel,
                  .maxBodyBytes = static_cast<std::size_t>(settings.itemPageMaxBytes),
                  .transport = &g.transport});
  // Only now do the headers hold the answer's charset.
  const std::string page = PageAsSystemText(std::move(body), headers);
  if (ItemPageMissing(outcome)) {
    ItemFailed(g, kShopItem, itemId, MissingPageReason(outcome));
    return PauseAfterCheck(g);
  }
  if (RequestFailed(health, outcome)) return PauseAfterCheck(g);
  const std::string link = settings.tmallItemHost + "/item.htm?id=" + PercentEncode(itemId, ",");
  static const std::string kOffShelf = SysText("已下架");
  if (FindSubtext(page, kOffShelf) > 0) {
    health.Answered();
    // Off the shelf is not buyable: its return is a restock.
    NoteNotBuyable(g, check, link);
    return PauseAfterCheck(g);
  }

  // From here on a page the check cannot read is this item's failure: the
  // service answered, and its other items may well be read.
  std::string cut = TextBetween(page, "_DATA_Mdskip =", "</script> ");
  if (cut.empty()) {
    // Not "out of stock": the shop answered with some other page (a login
    // or a check that the user is human, say), and the user should know.
    static const std::string kNoData = SysText("页面里没有商品数据");
    ItemFailed(g, kShopItem, itemId, kNoData);
    return PauseAfterCheck(g);
  }
  if (cut.size() > kMaxItemDataBytes) {
    static const std::string kTooLarge = SysText("商品数据过大");
    ItemFailed(g, kShopItem, itemId, kTooLarge);
    return PauseAfterCheck(g);
  }
  std::string data = RemoveBlankLines(cut);
  TrimSpacesInPlace(data);
  if (JsonNestsDeeperThan(data, ScriptJson::kMaxParseDepth)) {
    static const std::string kTooDeep = SysText("商品数据嵌套过深");
    ItemFailed(g, kShopItem, itemId, kTooDeep);
    return PauseAfterCheck(g);
  }
  health.Answered();
  json.Parse(data);
  const std::string title = json.GetText("item.title");
  if (title.empty()) {
    static const std::string kNoTitle = SysText("商品数据里没有商品名");
    ItemFailed(g, kShopItem, itemId, kNoTitle);
    return PauseAfterCheck(g);
  }
  const std::int64_t startTime = TextToInt64(ObjectText(json, "trade.startTime"));
  const std::string quantity = ObjectText(json, "skuCore.sku2info['0'].quantity");
  static const std::string kHead = SysText("天猫：商品名：");
  static const std::string kStock = SysText("\r\n库存情况：");

  if (startTime > kScheduledSaleInstant) {
    const std::int64_t untilStart = startTime - TextToInt64(UnixTimestampText());
    if (untilStart > 0) NoteNotBuyable(g, check, link);
    if (untilStart > kSaleStartWindowMs) return PauseAfterCheck(g);
    if (untilStart > 0) {
      // The sale is announced once per run, then asked about again without
      // a pause, so that its start is caught at once.
      if (g.saleNotices.First(itemId + "@" + std::to_string(startTime))) {
        const std::string saleTime =
            TextDropRight(TextAfterLast(TimestampToLocalText(std::to_string(startTime)), " "), 3);
        static const std::string kSaleAt = SysText("\r\n将于");
        static const std::string kSaleLink = SysText("开售购买链接：");
        WriteLog(g, kHead + LogField(title) + kSaleAt + saleTime + kSaleLink + link + kStock +
                        LogField(quantity));
      }
      return;
    }
    // A sale that has begun is an ordinary item: the quantity decides.
  }
  const bool buyable = TextToInt(quantity) > kQuantityThreshold;
  if (buyable && AlertsAllowed(g)) {
    static const std::string kShipper = SysText("\r\n配送方式：天猫\r\n购买链接：");
    AnnounceStock(g, check, kHead + LogField(title) + kShipper + link + kStock + LogField(quantity),
                  title, link);
  } else if (!buyable) {
    NoteNotBuyable(g, check, link);
  }
  PauseAfterCheck(g);
}

}  // namespace veltrane
