#include "probes/JdProbe.h"

#include "http/UrlEncoding.h"
#include "json/JsonDocument.h"
#include "monitor/ItemLink.h"
#include "monitor/MonitorSession.h"
#include "probes/AlertActions.h"
#include "probes/ItemOptions.h"
#include "probes/PacedRequest.h"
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

namespace {

// Reads the item's facts from its page and its seller check, as every
// classic check does. Returns the check's result when the check ends here
// (a hold, a failure, an item off the shelf); otherwise fills `facts`, and
// keeps them for the next checks when both services answered.
std::optional<CheckResult> ReadItemFacts(MonitorSession& session, const std::string& itemId,
                                         const std::string& link, std::uint64_t check,
                                         JdItemFacts& facts) {
  using Kind = CheckResult::Kind;
  const Settings& settings = session.settings;
  ShopHealth& health = session.shopHealth;
  ShopPacer& pacer = session.pacers.jd;

  PacedAnswer item = PacedRequest(session, pacer, ShopPacers::kJdItemPage, link + "?dist=jd",
                                  static_cast<std::size_t>(settings.itemPageMaxBytes));
  if (item.held) return HeldCheck(*item.held);
  // Only now do the headers hold the answer's charset.
  const std::string page = PageAsSystemText(std::move(item.body), item.headers);
  if (ItemPageMissing(item.outcome)) {
    return ItemFailed(session, Shop::kJd, itemId, MissingPageReason(item.outcome));
  }
  if (RequestFailed(health.jdItemPage, item.outcome)) {
    return CheckResult::Of(Kind::kServiceFailed, FailureReason(item.outcome));
  }
  facts.category = TextBetween(page, "cat: [", "],");
  facts.name = JdItemNameFromTitle(TextBetween(page, "<title>", "</title>"));
  if (facts.name.empty()) {
    // A page with neither the item's title nor its category that asks the
    // visitor to prove something is the shop pushing back, not this item.
    if (facts.category.empty() && NamesVerification(page)) {
      static const std::string kVerification = SysText("验证页面");
      pacer.Refused(ShopPacers::kJdItemPage, std::nullopt, kVerification);
      return HeldCheck(kVerification);
    }
    // The service answered, but not with this item's page: the item's
    // failure, which says nothing of the service's health.
    static const std::string kNoName = SysText("页面里没有商品名");
    return ItemFailed(session, Shop::kJd, itemId, kNoName);
  }
  health.jdItemPage.Answered();
  pacer.Answered(ShopPacers::kJdItemPage);
  static const std::string kOffShelf = SysText("已下柜");
  // Never kept: an item back on the shelf is a restock, seen at its first
  // check as in the classic sequence.
  if (Contains(page, kOffShelf)) {
    NoteNotBuyable(session, check, link);
    CheckResult offShelf = CheckResult::Of(Kind::kOffShelf);
    offShelf.name = facts.name;
    return offShelf;
  }

  // A failed check leaves the seller id empty; the stock service is still
  // asked, and answers without it.
  PacedAnswer chat =
      PacedRequest(session, pacer, ShopPacers::kJdChat,
                   settings.jdChatHost + "/api/checkChat?callback=jQuery1" + RandomDigits(6) +
                       "&pid=" + Query(itemId) + "&returnCharset=utf-8&_=" + UnixTimestampText(),
                   static_cast<std::size_t>(settings.jsonAnswerMaxBytes));
  if (chat.held) return HeldCheck(*chat.held);
  if (!RequestFailed(health.jdChat, chat.outcome)) {
    health.jdChat.Answered();
    pacer.Answered(ShopPacers::kJdChat);
    JsonDocument document;
    document.Parse(TextBetween(Utf8ToGbk(chat.body), "(", ")"));
    facts.sellerId = document.GetText("venderId");
    // Kept only with the seller check's answer: a check without it asks
    // the seller again next time, as the classic sequence does.
    session.jdFacts.Keep(itemId, facts, std::chrono::steady_clock::now());
  }
  return std::nullopt;
}

// A stock answer the facts may be behind: the service refused the request
// (a 4xx other than a push-back, which holds instead), or answered with
// something the check cannot read.
bool RefusesTheRequest(const RequestOutcome& outcome) {
  return outcome.kind == RequestOutcome::Kind::kAnswered && outcome.status >= 400 &&
         outcome.status <= 499 && outcome.status != 429;
}

}  // namespace

CheckResult ProbeJdItem(MonitorSession& session, int index, std::uint64_t check) {
  using Kind = CheckResult::Kind;
  const Settings& settings = session.settings;
  ShopHealth& health = session.shopHealth;
  ShopPacer& pacer = session.pacers.jd;
  const std::string itemId = session.jdItems[static_cast<std::size_t>(index) - 1];
  const std::string link = ItemLink(settings, Shop::kJd, itemId);

  // The page and the seller change rarely: within ItemPageRefreshSeconds of
  // their last reading a check asks the stock service alone.
  std::optional<JdItemFacts> kept = session.jdFacts.Fresh(itemId, std::chrono::steady_clock::now());
  JdItemFacts facts;
  if (kept) {
    facts = std::move(*kept);
  } else if (std::optional<CheckResult> ended =
                 ReadItemFacts(session, itemId, link, check, facts)) {
    return std::move(*ended);
  }
  const std::string& name = facts.name;

  const int row = RegionRowOf(session, Shop::kJd, index);
  const std::string& areaCode = session.jdAreaCodes[static_cast<std::size_t>(row) - 1];
  PacedAnswer stock = PacedRequest(
      session, pacer, ShopPacers::kJdStock,
      settings.jdStockHost + "/stock?skuId=" + Query(itemId) + "&area=" + Query(areaCode) +
          "&venderId=" + Query(facts.sellerId) + "&buyNum=1&cat=" + Query(facts.category) +
          "&callback=jQuery1" + RandomDigits(6),
      static_cast<std::size_t>(settings.jsonAnswerMaxBytes));
  if (stock.held) return HeldCheck(*stock.held);
  if (RefusesTheRequest(stock.outcome)) session.jdFacts.Forget(itemId);
  if (RequestFailed(health.jdStock, stock.outcome)) {
    return CheckResult::Of(Kind::kServiceFailed, FailureReason(stock.outcome));
  }
  JsonDocument document;
  if (!document.Parse(JdStockAnswerAsJson(stock.body)) || !document.Exists("stock")) {
    session.jdFacts.Forget(itemId);
    static const std::string kNotJsonp = SysText("答案不是预期的 JSONP");
    health.jdStock.Failed(kNotJsonp);
    return CheckResult::Of(Kind::kServiceFailed, kNotJsonp);
  }
  health.jdStock.Answered();
  pacer.Answered(ShopPacers::kJdStock);
  const std::string stockText = document.GetText("stock.stockDesc");
  const std::string price = document.GetText("stock.jdPrice.p");
  if (price == "-1") {
    // No price may be a seller or category the item has left.
    session.jdFacts.Forget(itemId);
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
