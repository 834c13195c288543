#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Shop.h"

namespace veltrane {

// The one reading of a list of item ids, wherever it comes from: the window's
// list boxes (as the run reads them and as the window state keeps them),
// --jd and --tmall, the [watch] table. A comma or a line break (LF, CR LF or
// a lone CR) parts two ids; spaces and tabs around an id are dropped, and so
// are pieces left empty. Works alike on UTF-8 and on system text (GB18030):
// none of these bytes is ever part of a longer character in either. Plain
// code, any thread.
[[nodiscard]] std::vector<std::string> SplitItemIds(std::string_view text);

// The id in a link to an item page of the shop, as users paste them from the
// browser or the shops' apps: JD "https://item.jd.com/100012043978.html"
// (also item.m.jd.com/product/ID.html and the jd.hk pages), Tmall
// "https://detail.tmall.com/item.htm?id=553350127780" (also the mobile and
// Taobao item pages, the id anywhere in the query). Empty when `text` is no
// such link.
[[nodiscard]] std::string ItemIdFromLink(std::string_view text, Shop shop);

// What is wrong with an entry of a list.
enum class EntryProblem {
  kNone,
  kNotAnItem,      // neither digits nor an item link of the shop
  kBadPrice,       // "<=" not followed by yuan with at most two decimals
  kBadRegion,      // "@" not followed by a province or a row 1-31
  kTwice,          // the same option twice
  kUnknownOption,  // a word after the id that is no option
};

// Why, in a few English words ("not an item id (digits only) or an item
// link", ...), for messages of the command line and the settings file.
[[nodiscard]] const char* ProblemText(EntryProblem problem);

// One entry of a list: the item, and what the user asked of it.
struct WatchedItem {
  std::string id;
  // "<=PRICE": alert only when the price is known and at most this, in fen
  // (hundredths of a yuan).
  std::optional<std::int64_t> maxPriceFen;
  // "@REGION": the 0-based region row this item is checked for instead of
  // the run's.
  std::optional<int> regionRow;

  bool operator==(const WatchedItem&) const = default;
};

// Yuan with at most two decimals ("5999", "5999.5", "0.99") in fen, up to
// 100000000 yuan; nullopt for anything else (a sign, spaces, a range).
[[nodiscard]] std::optional<std::int64_t> YuanInFen(std::string_view text);
// Fen as yuan with two decimals: 599900 -> "5999.00".
[[nodiscard]] std::string FenAsYuan(std::int64_t fen);

// A list read for a run: SplitItemIds, then each entry an id (digits only)
// or a pasted link of the shop (which becomes its id), followed by options
// separated by spaces: "<=PRICE" (yuan, up to two decimals, at most
// 100000000) and "@REGION" (as RegionRowFromArgument takes it), each at
// most once. Example: "100012043978 <=5999 @上海". Texts are UTF-8. `bad`
// is the first entry that is wrong (as written) and `problem` why; the
// entries before it and after it are still read.
struct ItemList {
  std::vector<WatchedItem> items;
  std::string bad;
  EntryProblem problem = EntryProblem::kNone;

  [[nodiscard]] std::vector<std::string> Ids() const;
};
[[nodiscard]] ItemList ReadItemList(std::string_view text, Shop shop);

}  // namespace veltrane
