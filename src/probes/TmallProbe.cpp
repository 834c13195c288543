#include "probes/TmallProbe.h"

#include "http/UrlEncoding.h"
#include "json/JsonNesting.h"
#include "json/ScriptJson.h"
#include "monitor/EventLog.h"
#include "monitor/ItemLink.h"
#include "monitor/MonitorSession.h"
#include "probes/AlertActions.h"
#include "probes/ItemOptions.h"
#include "probes/PacedRequest.h"
#include "probes/PageText.h"
#include "probes/ServiceFailure.h"
#include "text/Encoding.h"
#include "text/ListCleanup.h"
#include "text/LogField.h"
#include "text/NumberText.h"
#include "text/TextHelpers.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

std::string ObjectText(ScriptJson& json, const char* path) { return json.GetObject(path).ToText(); }

}  // namespace

CheckResult ProbeTmallItem(MonitorSession& session, int index, std::uint64_t check) {
  using Kind = CheckResult::Kind;
  const Settings& settings = session.settings;
  ServiceHealth& health = session.shopHealth.tmallItemPage;
  const std::string itemId = session.tmallItems[static_cast<std::size_t>(index) - 1];
  ScriptJson json;

  const int row = RegionRowOf(session, Shop::kTmall, index);
  const std::string& areaId = session.tmallAreaIds[static_cast<std::size_t>(row) - 1];
  ShopPacer& pacer = session.pacers.tmall;
  PacedAnswer item =
      PacedRequest(session, pacer, ShopPacers::kTmallItemPage,
                   settings.tmallMobileItemHost + "/item.htm?id=" + PercentEncode(itemId, ",") +
                       "&areaId=" + PercentEncode(areaId, ","),
                   static_cast<std::size_t>(settings.itemPageMaxBytes));
  if (item.held) return HeldCheck(*item.held);
  // Only now do the headers hold the answer's charset.
  const std::string page = PageAsSystemText(std::move(item.body), item.headers);
  if (ItemPageMissing(item.outcome)) {
    return ItemFailed(session, Shop::kTmall, itemId, MissingPageReason(item.outcome));
  }
  if (RequestFailed(health, item.outcome)) {
    return CheckResult::Of(Kind::kServiceFailed, FailureReason(item.outcome));
  }
  const std::string link = ItemLink(settings, Shop::kTmall, itemId);
  static const std::string kOffShelf = SysText("已下架");
  if (FindSubtext(page, kOffShelf) > 0) {
    health.Answered();
    pacer.Answered(ShopPacers::kTmallItemPage);
    // Off the shelf is not buyable: its return is a restock.
    NoteNotBuyable(session, check, link);
    return CheckResult::Of(Kind::kOffShelf);
  }

  // From here on a page the check cannot read is this item's failure: the
  // service answered, and its other items may well be read.
  std::string cut = TextBetween(page, "_DATA_Mdskip =", "</script> ");
  if (cut.empty() && NamesVerification(page)) {
    // Neither the item nor its data, but a check that the visitor is human:
    // the shop is pushing back.
    static const std::string kVerification = SysText("验证页面");
    pacer.Refused(ShopPacers::kTmallItemPage, std::nullopt, kVerification);
    return HeldCheck(kVerification);
  }
  if (cut.empty()) {
    // Not "out of stock": the shop answered with some other page (a login
    // or a check that the user is human, say), and the user should know.
    static const std::string kNoData = SysText("页面里没有商品数据");
    return ItemFailed(session, Shop::kTmall, itemId, kNoData);
  }
  if (cut.size() > kMaxItemDataBytes) {
    static const std::string kTooLarge = SysText("商品数据过大");
    return ItemFailed(session, Shop::kTmall, itemId, kTooLarge);
  }
  std::string data = RemoveBlankLines(cut);
  TrimSpacesInPlace(data);
  if (JsonNestsDeeperThan(data, ScriptJson::kMaxParseDepth)) {
    static const std::string kTooDeep = SysText("商品数据嵌套过深");
    return ItemFailed(session, Shop::kTmall, itemId, kTooDeep);
  }
  health.Answered();
  pacer.Answered(ShopPacers::kTmallItemPage);
  json.Parse(data);
  const std::string title = json.GetText("item.title");
  if (title.empty()) {
    static const std::string kNoTitle = SysText("商品数据里没有商品名");
    return ItemFailed(session, Shop::kTmall, itemId, kNoTitle);
  }
  const std::int64_t startTime = TextToInt64(ObjectText(json, "trade.startTime"));
  const std::string quantity = ObjectText(json, "skuCore.sku2info['0'].quantity");
  // What the board shows of it; the price only where the data has one.
  CheckResult seen;
  seen.name = title;
  seen.stock = quantity;
  seen.price = json.GetText("skuCore.sku2info['0'].price.priceText");
  static const std::string kHead = SysText("天猫：商品名：");
  static const std::string kStock = SysText("\r\n库存情况：");

  if (startTime > kScheduledSaleInstant) {
    const std::int64_t untilStart = startTime - TextToInt64(UnixTimestampText());
    if (untilStart > kSaleStartWindowMs) {
      NoteNotBuyable(session, check, link);
      seen.kind = Kind::kNotBuyable;
      return seen;
    }
    if (untilStart > 0) {
      NoteNotBuyable(session, check, link);
      // The sale is announced once per run, then asked about again without
      // a pause, so that its start is caught at once.
      if (session.saleNotices.First(itemId + "@" + std::to_string(startTime))) {
        const std::string saleTime =
            TextDropRight(TextAfterLast(TimestampToLocalText(std::to_string(startTime)), " "), 3);
        static const std::string kSaleAt = SysText("\r\n将于");
        static const std::string kSaleLink = SysText("开售购买链接：");
        WriteLogEntry(session, ItemLogEntry(LogKind::kSaleSoon, Shop::kTmall, LogField(itemId),
                                            LogField(title), link,
                                            kHead + LogField(title) + kSaleAt + saleTime +
                                                kSaleLink + link + kStock + LogField(quantity)));
      }
      seen.kind = Kind::kSaleSoon;
      seen.saleStartMs = startTime;
      return seen;
    }
    // A sale that has begun is an ordinary item: the quantity decides.
  }
  if (TextToInt(quantity) <= kQuantityThreshold) {
    NoteNotBuyable(session, check, link);
    seen.kind = Kind::kNotBuyable;
    return seen;
  }
  // In stock, but not at the user's price: no alert, and the row says why;
  // a fall to the target later is a restock.
  if (std::string why = PriceHoldsBack(session, Shop::kTmall, index, seen.price); !why.empty()) {
    NoteNotBuyable(session, check, link);
    seen.kind = Kind::kNotBuyable;
    seen.reason = std::move(why);
    return seen;
  }
  if (session.run.AlertsAllowed()) {
    static const std::string kShipper = SysText("\r\n配送方式：天猫\r\n购买链接：");
    AnnounceStock(
        session, check,
        ItemLogEntry(LogKind::kAlert, Shop::kTmall, LogField(itemId), LogField(title), link,
                     kHead + LogField(title) + kShipper + link + kStock + LogField(quantity)),
        title);
  }
  seen.kind = Kind::kBuyable;
  return seen;
}

}  // namespace veltrane
