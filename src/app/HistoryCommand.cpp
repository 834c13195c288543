/*
 * Turns the command line into a HistoryQuery and prints each observation that ReadHistory hands
 * over, as a table line or a CSV record. Shop, item and start time are checked before the reader
 * is called, so a bad option ends with 2 and nothing on the output. Rows are written one by one
 * from the reader's callback, which passes the result of each write back to it. Table cells are
 * built, cut and padded as system text and turned into UTF-8 once per line, while CSV keeps the
 * observation's own text and state names.
 */
#include "app/HistoryCommand.h"

#include <CLI/CLI.hpp>
#include <array>
#include <cctype>
#include <ctime>
#include <vector>

#include "monitor/ItemBoard.h"
#include "settings/ItemIds.h"
#include "text/DisplayWidth.h"
#include "text/Encoding.h"
#include "text/LogField.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;

// Lets CsvField leave values such as -3.50 alone. One leading minus is dropped, then both sides of
// the first point must be non-empty runs of digits. "-5" has no point and gets "0" for its
// fraction; "5.", ".5", "+5" and "1.2.3" all fail.
bool IsPlainNumber(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view("0") : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    if (part.empty()) return false;
    for (const char c : part)
      if (c < '0' || c > '9') return false;
    return true;
  };
  return digits(whole) && digits(fraction);
}

// The board's words for a state the history names (a sale without its
// time, which the history does not keep); a name this program does not
// know (a newer one's) as it stands.
std::string StateText(const std::string& name) {
  const std::optional<ItemState> state = ItemStateFromName(name);
  if (!state) return GbkFromUtf8(name);
  if (*state == ItemState::kSaleSoon) return SysText("◷ 即将开售");
  return StateLabel(*state);
}

std::string LocalTime(std::int64_t timeMs) {
  return TimeToText(DateTime(std::chrono::milliseconds(timeMs)), "-", ":", 3);
}

// System text padded with spaces to `width` columns.
std::string Padded(std::string text, std::size_t width) {
  const std::size_t shown = DisplayWidth(text);
  // The test keeps the unsigned subtraction from wrapping. Text that is already too wide is
  // returned uncut and pushes the later columns right.
  if (shown < width) text.append(width - shown, ' ');
  return text;
}

// A cell of the table: the file's text (which a shop wrote) made one line
// that cannot drive the terminal, cut to `characters`, and padded to
// `width` columns. System text.
std::string Cell(const std::string& utf8, std::size_t characters, std::size_t width) {
  return Padded(LogField(GbkFromUtf8(utf8), characters), width);
}

std::string TableLine(const Observation& o) {
  std::string line = LocalTime(o.timeMs) + "  ";
  // Two Chinese characters fill four columns.
  line += Cell(o.shop == Shop::kJd ? "京东" : "天猫", 2, 4) + "  ";
  line += Cell(o.item, 20, 14) + "  ";
  line += Padded(LogField(StateText(o.state), 12), 12) + "  ";
  line += Cell(o.price, 12, 10) + "  ";
  line += Cell(o.stock, 16, 16) + "  ";
  // The name comes last and unpadded, so its varying width shifts no other column.
  line += LogField(GbkFromUtf8(o.name), 40);
  return Utf8FromGbk(line) + "\n";
}

// The order of the fields must match the heading line that RunHistoryCommand writes.
std::string CsvLine(const Observation& o) {
  return CsvField(LocalTime(o.timeMs)) + "," + ShopName(o.shop) + "," + CsvField(o.item) + "," +
         CsvField(o.state) + "," + CsvField(o.price) + "," + CsvField(o.stock) + "," +
         CsvField(o.name) + "\r\n";
}

}  // namespace

// The length tells the two forms apart: ten characters with dashes at 4 and 7 are a date, two to
// seven are a count and a unit. "7d" gives 7 * 86,400,000, so the start is nowMs - 604,800,000.
std::optional<std::int64_t> SinceMs(std::string_view text, std::int64_t nowMs) {
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    std::tm day{};
    int parts[3] = {0, 0, 0};
    const std::array<std::pair<std::size_t, std::size_t>, 3> spans = {{{0, 4}, {5, 2}, {8, 2}}};
    for (std::size_t i = 0; i < spans.size(); ++i) {
      for (const char c : text.substr(spans[i].first, spans[i].second)) {
        if (c < '0' || c > '9') return std::nullopt;
        parts[i] = parts[i] * 10 + (c - '0');
      }
    }
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return std::nullopt;
    // tm counts years from 1900 and months from 0: 2026-12-01 becomes 126, 11 and 1.
    day.tm_year = parts[0] - 1900;
    day.tm_mon = parts[1] - 1;
    day.tm_mday = parts[2];
    // -1 leaves it to mktime whether summer time applies on that day; a fixed 0 could move the
    // midnight by an hour.
    day.tm_isdst = -1;
    const std::time_t at = std::mktime(&day);
    // mktime moves 2026-02-31 to March: a date that is not one is refused.
    if (at == static_cast<std::time_t>(-1) || day.tm_mday != parts[2]) return std::nullopt;
    return static_cast<std::int64_t>(at) * 1000;
  }
  // At least one digit must come before the unit, and at most six can: even 999999w is about
  // 6.05e14 ms, far from overflowing the 64-bit product.
  if (text.size() < 2 || text.size() > 7) return std::nullopt;
  std::int64_t count = 0;
  for (const char c : text.substr(0, text.size() - 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + (c - '0');
  }
  std::int64_t unit = 0;
  switch (text.back()) {
    case 'm':
      unit = kMinuteMs;
      break;
    case 'h':
      unit = 60 * kMinuteMs;
      break;
    case 'd':
      unit = 24 * 60 * kMinuteMs;
      break;
    case 'w':
      unit = 7 * 24 * 60 * kMinuteMs;
      break;
    default:
      return std::nullopt;
  }
  return nowMs - count * unit;
}

// The apostrophe goes in before the search for characters that need quoting, so it ends up inside
// the quotes: =1,2 becomes "'=1,2". Quotes within the text are doubled.
std::string CsvField(std::string_view text) {
  std::string field(text);
  if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string::npos &&
      !IsPlainNumber(field))
    field.insert(0, 1, '\'');
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

int RunHistoryCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  CLI::App app("Prints the history Veltrane keeps of the items it watched, oldest first.",
               "veltrane history");
  std::string item, shopName, since, file;
  bool csv = false;
  app.add_option("ITEM", item, "one item: its id or a link to its page")->type_name("ITEM");
  app.add_option("--shop", shopName, "only this shop: jd or tmall")->type_name("SHOP");
  app.add_option("--since", since,
                 "only from this time on: 30m, 12h, 7d, 2w back from now, or a date 2026-12-01")
      ->type_name("WHEN");
  app.add_flag("--csv", csv, "comma-separated values for a spreadsheet, with a heading line");
  app.add_option("--file", file, "the history file (default: the one the program keeps)")
      ->type_name("PATH");
  std::vector<std::string> args;
  // CLI11 takes a vector of arguments in reverse order, last one first. Stopping at 1 leaves out
  // argv[0].
  for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);
  // CallForHelp derives from ParseError, so its handler must come first, or --help would end as an
  // error with 2.
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(err, "veltrane history: %s\n", e.what());
    return 2;
  }
  const auto fail = [err](const std::string& text) {
    // The user's own words: no control character of them reaches the terminal.
    std::fprintf(err, "veltrane history: %s\n",
                 Utf8FromGbk(LogField(GbkFromUtf8(text), 80)).c_str());
    return 2;
  };
  HistoryQuery query;
  if (!shopName.empty()) {
    if (shopName != "jd" && shopName != "tmall")
      return fail("--shop " + shopName + ": not jd or tmall");
    query.shop = shopName == "jd" ? Shop::kJd : Shop::kTmall;
  }
  if (!item.empty()) {
    std::string id = item;
    // A link also settles the shop, while a bare id leaves it as --shop set it. With --shop given
    // only that shop's links are tried, so one that yields no id stays whole in `id` and fails the
    // digits check below.
    for (const Shop shop : {Shop::kJd, Shop::kTmall}) {
      if (query.shop && *query.shop != shop) continue;
      if (std::string linked = ItemIdFromLink(item, shop); !linked.empty()) {
        id = std::move(linked);
        query.shop = shop;
        break;
      }
    }
    if (id.find_first_not_of("0123456789") != std::string::npos)
      return fail(item + ": not an item id (digits only) or an item link");
    query.item = id;
  }
  if (!since.empty()) {
    // The raw count is used as milliseconds, so Now() has to tick in them.
    const std::optional<std::int64_t> start = SinceMs(since, Now().time_since_epoch().count());
    if (!start) return fail("--since " + since + ": not 30m, 12h, 7d, 2w or a date 2026-12-01");
    query.sinceMs = *start;
  }
  if (file.empty()) {
    const std::optional<std::filesystem::path> path = DefaultHistoryPath();
    if (!path) return fail("no history file: neither XDG_STATE_HOME nor HOME is set");
    file = path->string();
  }
  bool wrote = true;
  const auto put = [&](const std::string& text) {
    wrote = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return wrote;
  };
  // Written before the history is read, so a query that matches nothing still gives a heading.
  if (csv && !put("time,shop,item,state,price,stock,name\r\n")) return 1;
  std::string error;
  const bool read = ReadHistory(
      file, query, [&](const Observation& o) { return put(csv ? CsvLine(o) : TableLine(o)); },
      error);
  // fwrite may only have filled the buffer; a full disk can show up first at this flush.
  if (std::fflush(out) != 0) wrote = false;
  // Tested before `read`, so a failed write is reported as the output's fault whatever ReadHistory
  // returned.
  if (!wrote) {
    std::fprintf(err, "veltrane history: the output cannot be written\n");
    return 1;
  }
  if (!read) {
    std::fprintf(err, "veltrane history: %s\n",
                 Utf8FromGbk(LogField(GbkFromUtf8(error), 200)).c_str());
    return 1;
  }
  return 0;
}

}  // namespace veltrane
