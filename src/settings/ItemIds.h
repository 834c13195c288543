#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// The two shops whose items are watched.
enum class Shop { kJd, kTmall };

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

// A list read for a run: SplitItemIds, then each piece an id (digits only)
// or a pasted link of the shop, which becomes its id. `bad` is the first
// piece that is neither (as written), empty when every piece is one.
struct ItemList {
  std::vector<std::string> ids;
  std::string bad;
};
[[nodiscard]] ItemList ReadItemList(std::string_view text, Shop shop);

}  // namespace veltrane
