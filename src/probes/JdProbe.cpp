#include "probes/JdProbe.h"

#include "http/UrlEncoding.h"
#include "http/WebRequest.h"
#include "json/JsonDocument.h"
#include "monitor/ItemLink.h"
#include "monitor/MonitorSession.h"
#include "probes/AlertActions.h"
#include "probes/ItemOptions.h"
#include "probes/PageText.h"
#include "probes/ServiceFailure.h"
#include "text/Encoding.h"
#include "text/LogField.h"
#include "text/Markup.h"
#include "text/NumberText.h"
#include "text/ResponseDecoding.h"
#include "text/TextHelpers.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

bool Contains(const std::string& text, const std::string& part) { return FindText(text, part) > 0; }

// Shop and user values go into addresses encoded, so that none can add a
// query key or change the path; ids and categories as the shops write them
// (digits, commas) pass unchanged.
std::string Query(const std::string& value) { return PercentEncode(value, ","); }

}  // namespace

std::string JdItemNameFromTitle(const std::string& title) {
  static const std::string kOpen = SysText("【");
  static const std::string kClose = SysText("】");
  std::string name = TextBefore(title, kOpen, 8);
  if (Contains(name, kClose)) name = TextAfterLast(name, kClose);
  return name;
}

std::string JdStockAnswerAsJson(const std::string& body) {
  std::string text = TextDropRight(TextDropLeft(DecodeUnicodeEscapes(body), 14), 1);
  return ReplaceText(text, "\"\\\"", "\"99999\"");
}

CheckResult ProbeJdItem(MonitorSession& session, int index, std::uint64_t check) {
  using Kind = CheckResult::Kind;
  const Settings& settings = session.settings;
  ShopHealth& health = session.shopHealth;
  const std::string itemId = session.jdItems[static_cast<std::size_t>(index) - 1];
  const std::string link = ItemLink(settings, Shop::kJd, itemId);
  JsonDocument document;

  std::string headers;
  RequestOutcome outcome;
  std::string body = WebRequest(
      link + "?dist=jd", {.responseHeaders = &headers,
                          .outcome = &outcome,
                          .cancel = &session.run.Cancel(),
                          .maxBodyBytes = static_cast<std::size_t>(settings.itemPageMaxBytes),
                          .transport = &session.transport});
  // Only now do the headers hold the answer's charset.
  const std::string page = PageAsSystemText(std::move(body), headers);
  if (ItemPageMissing(outcome)) {
    return ItemFailed(session, Shop::kJd, itemId, MissingPageReason(outcome));
  }
  if (RequestFailed(health.jdItemPage, outcome)) {
    return CheckResult::Of(Kind::kServiceFailed, FailureReason(outcome));
  }
  const std::string category = TextBetween(page, "cat: [", "],");
  const std::string title = TextBetween(page, "<title>", "</title>");
  const std::string name = JdItemNameFromTitle(title);
  if (name.empty()) {
    // The service answered, but not with this item's page: the item's
    // failure, which says nothing of the service's health.
    static const std::string kNoName = SysText("页面里没有商品名");
    return ItemFailed(session, Shop::kJd, itemId, kNoName);
  }
  health.jdItemPage.Answered();
  static const std::string kOffShelf = SysText("已下柜");
  if (Contains(page, kOffShelf)) {
    NoteNotBuyable(session, check, link);
    CheckResult offShelf = CheckResult::Of(Kind::kOffShelf);
    offShelf.name = name;
    return offShelf;
  }

  const auto jsonLimit = static_cast<std::size_t>(settings.jsonAnswerMaxBytes);
  // A failed check leaves the seller id empty; the stock service is still
  // asked, and answers without it.
  const std::string chat = Utf8ToGbk(
      WebRequest(settings.jdChatHost + "/api/checkChat?callback=jQuery1" + RandomDigits(6) +
                     "&pid=" + Query(itemId) + "&returnCharset=utf-8&_=" + UnixTimestampText(),
                 {.outcome = &outcome,
                  .cancel = &session.run.Cancel(),
                  .maxBodyBytes = jsonLimit,
                  .transport = &session.transport}));
  if (!RequestFailed(health.jdChat, outcome)) health.jdChat.Answered();
  document.Parse(TextBetween(chat, "(", ")"));
  const std::string sellerId = document.GetText("venderId");

  const int row = RegionRowOf(session, Shop::kJd, index);
  const std::string& areaCode = session.jdAreaCodes[static_cast<std::size_t>(row) - 1];
  const std::string stock =
      WebRequest(settings.jdStockHost + "/stock?skuId=" + Query(itemId) +
                     "&area=" + Query(areaCode) + "&venderId=" + Query(sellerId) +
                     "&buyNum=1&cat=" + Query(category) + "&callback=jQuery1" + RandomDigits(6),
                 {.outcome = &outcome,
                  .cancel = &session.run.Cancel(),
                  .maxBodyBytes = jsonLimit,
                  .transport = &session.transport});
  if (RequestFailed(health.jdStock, outcome)) {
    return CheckResult::Of(Kind::kServiceFailed, FailureReason(outcome));
  }
  if (!document.Parse(JdStockAnswerAsJson(stock)) || !document.Exists("stock")) {
    static const std::string kNotJsonp = SysText("答案不是预期的 JSONP");
    health.jdStock.Failed(kNotJsonp);
    return CheckResult::Of(Kind::kServiceFailed, kNotJsonp);
  }
  health.jdStock.Answered();
  const std::string stockText = document.GetText("stock.stockDesc");
  const std::string price = document.GetText("stock.jdPrice.p");
  if (price == "-1") {
    NoteNotBuyable(session, check, link);
    CheckResult unpriced = CheckResult::Of(Kind::kNotBuyable);
    unpriced.name = name;
    unpriced.stock = WithoutTags(stockText);
    return unpriced;
  }
  const std::string shipper = TextBetween(document.GetText("stock.serviceInfo"), "red'>", "<");

  // What the board shows of it: the stock text without its markup.
  CheckResult seen;
  seen.name = name;
  seen.price = price;
  seen.stock = WithoutTags(stockText);
  static const std::string kInStock = SysText("有货");
  if (!Contains(stockText, kInStock)) {
    NoteNotBuyable(session, check, link);
    seen.kind = Kind::kNotBuyable;
    return seen;
  }
  // In stock, but not at the user's price: no alert, and the row says why;
  // a fall to the target later is a restock.
  if (std::string why = PriceHoldsBack(session, Shop::kJd, index, seen.price); !why.empty()) {
    NoteNotBuyable(session, check, link);
    seen.kind = Kind::kNotBuyable;
    seen.reason = std::move(why);
    return seen;
  }
  if (session.run.AlertsAllowed()) {
    static const std::string kHead = SysText("京东：商品名：");
    static const std::string kShipper = SysText("\r\n配送方式：");
    static const std::string kLink = SysText("\r\n购买链接：");
    static const std::string kStock = SysText("\r\n库存情况：");
    AnnounceStock(session, check,
                  ItemLogEntry(LogKind::kAlert, Shop::kJd, LogField(itemId), LogField(name), link,
                               kHead + LogField(name) + kShipper + LogField(shipper) + kLink +
                                   link + kStock + LogField(seen.stock)),
                  name);
  }
  seen.kind = Kind::kBuyable;
  return seen;
}

}  // namespace veltrane
