/*
 * Turns the text of an item list into checked items. ReadItemList cuts it with SplitItemIds and
 * passes each piece to ReadEntry, which takes the id directly or through ItemIdFromLink and then
 * reads the options, prices going through YuanInFen. The first failure is kept with its entry, and
 * ProblemText words it for messages.
 */
#include "settings/ItemIds.h"

#include <algorithm>
#include <cctype>

#include "settings/RegionTable.h"

namespace veltrane {
namespace {

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Host is `domain` or one of its subdomains.
bool HostIn(std::string_view host, std::string_view domain) {
  // The character before the domain must be a dot: "item.jd.com" belongs to "jd.com", "notjd.com"
  // does not.
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

// "1, 2\r\n\r\n3" gives "1", "2" and "3": the empty pieces between CR and LF and between the two
// line breaks vanish.
std::vector<std::string> SplitItemIds(std::string_view text) {
  std::vector<std::string> ids;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of(",\r\n");
    std::string_view piece = text.substr(0, end);
    const std::size_t first = piece.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      piece = piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
      ids.emplace_back(piece);
    }
    // Must come before the step below: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return ids;
}

std::string ItemIdFromLink(std::string_view text, Shop shop) {
  // Lowered so that the case of scheme, host, ".html" and "id=" does not matter; the id itself is
  // digits and loses nothing.
  const std::string link = Lower(text);
  std::size_t at = 0;
  if (link.starts_with("https://")) {
    at = 8;
  } else if (link.starts_with("http://")) {
    at = 7;
  } else {
    return {};
  }
  const std::size_t hostEnd = link.find_first_of("/?#", at);
  const std::string host = link.substr(at, hostEnd - at);
  const std::string_view rest =
      hostEnd == std::string::npos ? std::string_view() : std::string_view(link).substr(hostEnd);
  // Without the query and fragment, so that "/1.html?from=x" still ends in ".html".
  const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  if (shop == Shop::kJd) {
    if (!HostIn(host, "jd.com") && !HostIn(host, "jd.hk")) return {};
    // "/100012043978.html" or "/product/100012043978.html".
    if (!path.ends_with(".html")) return {};
    const std::string_view name = path.substr(path.rfind('/') + 1);
    // Drops the five characters of ".html"; "/.html" leaves an empty id, which IsDigits refuses.
    const std::string_view id = name.substr(0, name.size() - 5);
    return IsDigits(id) ? std::string(id) : std::string();
  }
  if (!HostIn(host, "tmall.com") && !HostIn(host, "taobao.com")) return {};
  const std::size_t query = rest.find('?');
  if (query == std::string_view::npos) return {};
  std::string_view fields = rest.substr(query + 1);
  fields = fields.substr(0, fields.find('#'));
  while (!fields.empty()) {
    const std::size_t end = fields.find('&');
    const std::string_view field = fields.substr(0, end);
    // Matches from the start of a field, so "skuid=5" is not taken for an id. An "id=" without
    // pure digits is passed over and a later one may still match.
    if (field.starts_with("id=") && IsDigits(field.substr(3))) return std::string(field.substr(3));
    if (end == std::string_view::npos) break;
    fields.remove_prefix(end + 1);
  }
  return {};
}

const char* ProblemText(EntryProblem problem) {
  switch (problem) {
    case EntryProblem::kNone:
      return "";
    case EntryProblem::kNotAnItem:
      return "not an item id (digits only) or an item link of the shop";
    case EntryProblem::kBadPrice:
      return "<= takes a price in yuan with at most two decimals, up to 100000000";
    case EntryProblem::kBadRegion:
      return "@ takes a province (北京 ... 新疆) or a row 1-31";
    case EntryProblem::kTwice:
      return "the same option twice";
    case EntryProblem::kUnknownOption:
      // Leaves the switch for the text below, which thereby also answers a value outside the enum.
      break;
  }
  return "after the id only <=PRICE and @REGION may follow";
}

std::vector<std::string> ItemList::Ids() const {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const WatchedItem& item : items) ids.push_back(item.id);
  return ids;
}

std::optional<std::int64_t> YuanInFen(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // Nine digits keep the sum far inside 64 bits; the actual limit is checked at the end, once the
  // fraction is in.
  if (!IsDigits(whole) || whole.size() > 9) return std::nullopt;
  if (point != std::string_view::npos &&
      (fraction.empty() || fraction.size() > 2 || !IsDigits(fraction)))
    return std::nullopt;
  std::int64_t fen = 0;
  for (const char c : whole) fen = fen * 10 + (c - '0');
  fen *= 100;
  // A single decimal counts tenths: "5999.5" gives 599900 + 50 = 599950, while "0.05" gives 5.
  if (!fraction.empty())
    fen += (fraction[0] - '0') * 10 + (fraction.size() > 1 ? fraction[1] - '0' : 0);
  // "100000000" passes and "100000000.01" does not.
  if (fen > 100'000'000LL * 100) return std::nullopt;
  return fen;
}

// Pads the cents, so 5 becomes "0.05". Expects no negative amount, since the remainder would carry
// a sign of its own.
std::string FenAsYuan(std::int64_t fen) {
  const std::string cents = std::to_string(fen % 100);
  return std::to_string(fen / 100) + "." + (cents.size() < 2 ? "0" + cents : cents);
}

namespace {

// One entry: the id or link, then its options. kNone when it is good.
EntryProblem ReadEntry(std::string_view entry, Shop shop, WatchedItem& item) {
  // Options are split at blanks only, so "<= 5999" is two words and fails as kBadPrice: nothing
  // follows the "<=".
  std::vector<std::string_view> words;
  while (!entry.empty()) {
    const std::size_t start = entry.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    entry.remove_prefix(start);
    const std::size_t end = entry.find_first_of(" \t");
    words.push_back(entry.substr(0, end));
    entry.remove_prefix(end == std::string_view::npos ? entry.size() : end);
  }
  if (words.empty()) return EntryProblem::kNotAnItem;
  if (IsDigits(words[0])) {
    item.id = std::string(words[0]);
  } else {
    item.id = ItemIdFromLink(words[0], shop);
    if (item.id.empty()) return EntryProblem::kNotAnItem;
  }
  for (std::size_t k = 1; k < words.size(); ++k) {
    const std::string_view word = words[k];
    if (word.starts_with("<=")) {
      // A value already present means the option was seen before; a malformed one has returned by
      // then.
      if (item.maxPriceFen) return EntryProblem::kTwice;
      item.maxPriceFen = YuanInFen(word.substr(2));
      if (!item.maxPriceFen) return EntryProblem::kBadPrice;
    } else if (word.starts_with("@")) {
      if (item.regionRow) return EntryProblem::kTwice;
      item.regionRow = RegionRowFromArgument(word.substr(1));
      if (!item.regionRow) return EntryProblem::kBadRegion;
    } else {
      return EntryProblem::kUnknownOption;
    }
  }
  return EntryProblem::kNone;
}

}  // namespace

ItemList ReadItemList(std::string_view text, Shop shop) {
  ItemList list;
  for (std::string& entry : SplitItemIds(text)) {
    // Fresh for each entry, so that a price or region read before a failure does not pass to the
    // next one.
    WatchedItem item;
    const EntryProblem problem = ReadEntry(entry, shop, item);
    if (problem == EntryProblem::kNone) {
      // Repeated ids are kept, each with its own options.
      list.items.push_back(std::move(item));
    } else if (list.bad.empty()) {
      // SplitItemIds yields no empty piece, so an empty `bad` means that no entry has failed yet.
      list.bad = std::move(entry);
      list.problem = problem;
    }
  }
  return list;
}

}  // namespace veltrane
