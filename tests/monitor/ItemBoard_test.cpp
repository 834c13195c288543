/*
 * Checks the board that holds one row for each watched item. Watch sets the rows, Record puts the
 * outcome of a check into one of them, and ShowHeld marks the rows of a shop whose checks are on
 * hold. Rows gives the rows with JD's items first and Tmall's after them, while Record counts an
 * item within its shop from 1. Version grows when the board changes, and Count feeds the one-line
 * summary. Outcomes carry the number of their check, so an older check that ends late cannot
 * replace what a newer one showed.
 */
#include "monitor/ItemBoard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/Encoding.h"

namespace veltrane {
namespace {

using Kind = CheckResult::Kind;

// Times are a fixed instant plus a few seconds, so a test can name the moment of a change by a
// small number and never depends on the clock.
DateTime At(int seconds) { return DateTime(std::chrono::seconds(1'700'000'000 + seconds)); }

// The name, stock and reason are converted from UTF-8 to the program's own encoding, but the price
// is taken as it is, so give it in ASCII. Parts left out stay empty, as in a failure that brings
// no item data.
CheckResult Result(Kind kind, std::uint64_t check, const char* name = "", const char* price = "",
                   const char* stock = "", const char* reason = "") {
  CheckResult result = CheckResult::Of(kind, SysText(reason));
  result.check = check;
  result.name = SysText(name);
  result.price = price;
  result.stock = SysText(stock);
  return result;
}

// One check outcome of an item (in the order the checks end) and the row
// it leaves.
struct Outcome {
  CheckResult result;
  ItemState state;
  const char* name;
  const char* price;
  const char* stock;
  const char* reason;
  // Counts every recorded outcome of the item, including failures, holds and a check that ends too
  // late to change what is shown.
  std::uint64_t checks;
  int stateSince;  // seconds of At() when the state last changed
};

struct OutcomeCase {
  const char* caseName;
  Shop shop;
  std::vector<Outcome> outcomes;
};

TEST(ItemBoard, EachOutcomeLeavesTheRowItShows) {
  // An answer about the item replaces what was seen, even with nothing: the second JD outcome has
  // no price and empties the old one. A failure or a hold brings no data, so name, price and stock
  // stay and only the state and reason change. The next answer clears the reason again. In the
  // overlap, check 3 ends first and shows stock 9; check 2 then raises the count to 2 and moves
  // the time of the last check, but the state, the stock and the time the state began remain those
  // of check 3.
  const std::vector<OutcomeCase> cases = {
      {"JD in stock",
       Shop::kJd,
       {{Result(Kind::kBuyable, 1, "手机", "5999.00", "有货，下单后立即发货"), ItemState::kInStock,
         "手机", "5999.00", "有货，下单后立即发货", "", 1, 1}}},
      {"JD out of stock, then no price",
       Shop::kJd,
       {{Result(Kind::kNotBuyable, 1, "手机", "5999.00", "无货"), ItemState::kNotBuyable, "手机",
         "5999.00", "无货", "", 1, 1},
        {Result(Kind::kNotBuyable, 2, "手机", "", "无货"), ItemState::kNotBuyable, "手机", "",
         "无货", "", 2, 1}}},
      {"JD off the shelf keeps the name",
       Shop::kJd,
       {{Result(Kind::kOffShelf, 1, "手机"), ItemState::kOffShelf, "手机", "", "", "", 1, 1}}},
      {"Tmall sale soon",
       Shop::kTmall,
       {{Result(Kind::kSaleSoon, 1, "水", "45.90", "0"), ItemState::kSaleSoon, "水", "45.90", "0",
         "", 1, 1}}},
      {"Tmall quantity",
       Shop::kTmall,
       {{Result(Kind::kBuyable, 1, "水", "45.90", "12"), ItemState::kInStock, "水", "45.90", "12",
         "", 1, 1}}},
      {"an item failure keeps what was seen before",
       Shop::kTmall,
       {{Result(Kind::kNotBuyable, 1, "水", "45.90", "3"), ItemState::kNotBuyable, "水", "45.90",
         "3", "", 1, 1},
        {Result(Kind::kItemFailed, 2, "", "", "", "页面里没有商品数据"), ItemState::kItemFailing,
         "水", "45.90", "3", "页面里没有商品数据", 2, 2}}},
      {"a service failure, then it answers again",
       Shop::kJd,
       {{Result(Kind::kServiceFailed, 1, "", "", "", "HTTP 503"), ItemState::kServiceFailing, "",
         "", "", "HTTP 503", 1, 1},
        {Result(Kind::kNotBuyable, 2, "手机", "1.00", "无货"), ItemState::kNotBuyable, "手机",
         "1.00", "无货", "", 2, 2}}},
      {"a hold keeps what was seen before and says why",
       Shop::kJd,
       {{Result(Kind::kNotBuyable, 1, "手机", "1.00", "无货"), ItemState::kNotBuyable, "手机",
         "1.00", "无货", "", 1, 1},
        {Result(Kind::kHeld, 2, "", "", "", "HTTP 429"), ItemState::kHeld, "手机", "1.00", "无货",
         "HTTP 429", 2, 2}}},
      {"the same state keeps the time it began",
       Shop::kJd,
       {{Result(Kind::kNotBuyable, 1, "手机", "1.00", "无货"), ItemState::kNotBuyable, "手机",
         "1.00", "无货", "", 1, 1},
        {Result(Kind::kNotBuyable, 2, "手机", "1.00", "无货"), ItemState::kNotBuyable, "手机",
         "1.00", "无货", "", 2, 1}}},
      // Two checks of one item overlap: the later one ends first.
      {"an overlap: the earlier check ends last and changes nothing shown",
       Shop::kTmall,
       {{Result(Kind::kBuyable, 3, "水", "45.90", "9"), ItemState::kInStock, "水", "45.90", "9", "",
         1, 1},
        {Result(Kind::kNotBuyable, 2, "水", "45.90", "0"), ItemState::kInStock, "水", "45.90", "9",
         "", 2, 1}}},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.caseName);
    ItemBoard board;
    board.Watch({"100012043978"}, {"553350127780"});
    // Rises by one with each outcome, so the first is recorded at At(1) and the expected
    // stateSince names the outcome that last changed the state.
    int second = 0;
    for (const Outcome& o : c.outcomes) {
      board.Record(c.shop, 1, o.result, At(++second));
      // Each shop has one item here, so JD's row is 0 and Tmall's is 1, although Record calls both
      // of them item 1.
      const BoardRow row = board.Rows()[c.shop == Shop::kJd ? 0 : 1];
      EXPECT_EQ(row.state, o.state);
      EXPECT_EQ(row.name, SysText(o.name));
      EXPECT_EQ(row.price, o.price);
      EXPECT_EQ(row.stock, SysText(o.stock));
      EXPECT_EQ(row.reason, SysText(o.reason));
      EXPECT_EQ(row.checks, o.checks);
      EXPECT_EQ(row.lastCheck, At(second));
      EXPECT_EQ(row.stateSince, At(o.stateSince));
    }
    const BoardRow other = board.Rows()[c.shop == Shop::kJd ? 1 : 0];
    EXPECT_EQ(other.state, ItemState::kNotChecked) << "the other shop's row is untouched";
    EXPECT_EQ(other.checks, 0u);
  }
}

TEST(ItemBoard, RowsFollowTheListsAndTheVersionEveryChange) {
  ItemBoard board;
  const std::uint64_t empty = board.Version();
  board.Watch({"1", "2"}, {"3"});
  EXPECT_GT(board.Version(), empty);
  const auto rows = board.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "1");
  EXPECT_EQ(rows[1].shop, Shop::kJd);
  EXPECT_EQ(rows[2].shop, Shop::kTmall);
  EXPECT_EQ(rows[2].id, "3");
  const std::uint64_t watched = board.Version();
  // Tmall has a single item, so 2 is past its end, and 0 is below the first because items count
  // from 1. Neither may touch a row or the version.
  board.Record(Shop::kTmall, 2, Result(Kind::kBuyable, 1), At(1));
  board.Record(Shop::kJd, 0, Result(Kind::kBuyable, 2), At(1));
  EXPECT_EQ(board.Version(), watched) << "an index outside the lists changes nothing";
  board.Record(Shop::kTmall, 1, Result(Kind::kBuyable, 3), At(1));
  EXPECT_GT(board.Version(), watched);
  // Watching again replaces the rows instead of adding to them: three rows become one, with
  // nothing carried over.
  board.Watch({"9"}, {});
  ASSERT_EQ(board.Rows().size(), 1u);
  EXPECT_EQ(board.Rows()[0].state, ItemState::kNotChecked) << "a new run starts afresh";
}

// The history keeps states by name: each name leads back to its state, and
// a name of a newer program leads nowhere.
TEST(ItemBoard, EveryStateNameLeadsBackToItsState) {
  // The states are listed by hand, so a new one is covered only after it is added here.
  for (const ItemState state :
       {ItemState::kNotChecked, ItemState::kInStock, ItemState::kNotBuyable, ItemState::kOffShelf,
        ItemState::kSaleSoon, ItemState::kItemFailing, ItemState::kServiceFailing,
        ItemState::kHeld}) {
    SCOPED_TRACE(ItemStateName(state));
    EXPECT_EQ(ItemStateFromName(ItemStateName(state)), state);
  }
  // An unknown or empty name gives no state at all and not a default one, so the caller can tell
  // it from kNotChecked.
  EXPECT_EQ(ItemStateFromName("teleported"), std::nullopt);
  EXPECT_EQ(ItemStateFromName(""), std::nullopt);
}

TEST(ItemBoard, LabelsAndTheSummaryLine) {
  // The label takes the start of the sale in milliseconds since the epoch, so the instant is
  // converted to that unit first.
  const std::int64_t sale =
      std::chrono::duration_cast<std::chrono::milliseconds>(At(0).time_since_epoch()).count();
  // The expected time is made with TimeToText, whose first five characters the label shows, so no
  // clock time is written into the test.
  const std::string time = TimeToText(DateTime(std::chrono::milliseconds(sale))).substr(0, 5);
  EXPECT_EQ(Utf8FromGbk(StateLabel(ItemState::kSaleSoon, sale)), "◷ " + time + " 开售");
  // kSaleSoon is missing from this list because its label depends on a time and is checked above.
  for (ItemState state :
       {ItemState::kNotChecked, ItemState::kInStock, ItemState::kNotBuyable, ItemState::kOffShelf,
        ItemState::kItemFailing, ItemState::kServiceFailing, ItemState::kHeld}) {
    const std::string label = Utf8FromGbk(StateLabel(state));
    EXPECT_NE(label.find(' '), std::string::npos) << "a symbol, then the words: " << label;
  }
  ItemBoard board;
  EXPECT_EQ(Utf8FromGbk(BoardSummary(board.Count())), "没有商品");
  // Four items and three results: an item off the shelf counts as out of stock, and the one
  // without a result as not checked. That gives one in each of the four parts of the line.
  board.Watch({"1", "2", "3"}, {"4"});
  board.Record(Shop::kJd, 1, Result(Kind::kBuyable, 1), At(1));
  board.Record(Shop::kJd, 2, Result(Kind::kOffShelf, 2), At(1));
  board.Record(Shop::kTmall, 1, Result(Kind::kItemFailed, 3), At(1));
  EXPECT_EQ(Utf8FromGbk(BoardSummary(board.Count())), "1 有货 · 1 无货 · 1 失败 · 1 未检查");
  // JD's third item was the unchecked one. Once it is held its part disappears from the line, as a
  // count of zero is left out, and the part for holds takes its place.
  board.Record(Shop::kJd, 3, Result(Kind::kHeld, 4), At(1));
  EXPECT_EQ(Utf8FromGbk(BoardSummary(board.Count())), "1 有货 · 1 无货 · 1 失败 · 1 暂停");
}

// The items of a held shop that the run passes over show the hold, without
// a check counted, until a check newer than the hold ends.
TEST(ItemBoard, AHeldShopsItemsShowTheHold) {
  ItemBoard board;
  board.Watch({"1", "2"}, {"3"});
  board.Record(Shop::kJd, 1, Result(Kind::kNotBuyable, 1, "手机", "1.00", "无货"), At(1));
  const std::uint64_t before = board.Version();
  board.ShowHeld(Shop::kJd, SysText("京东库存服务"), At(2));
  EXPECT_GT(board.Version(), before);
  const std::uint64_t held = board.Version();
  // The same hold with a later time is no change: the version stays, and the state still dates
  // from At(2). Repeating the call on each pass of a run therefore does not make the board look
  // new.
  board.ShowHeld(Shop::kJd, SysText("京东库存服务"), At(3));
  EXPECT_EQ(board.Version(), held) << "nothing changed";
  std::vector<BoardRow> rows = board.Rows();
  // Both JD items take the hold, the one checked before and the one that never was.
  for (std::size_t i : {0u, 1u}) {
    EXPECT_EQ(rows[i].state, ItemState::kHeld);
    EXPECT_EQ(Utf8FromGbk(rows[i].reason), "京东库存服务");
    EXPECT_EQ(rows[i].stateSince, At(2));
  }
  EXPECT_EQ(rows[0].checks, 1u) << "no check counted";
  EXPECT_EQ(Utf8FromGbk(rows[0].stock), "无货") << "what was seen stays";
  EXPECT_EQ(rows[2].state, ItemState::kNotChecked) << "the other shop goes on";
  // Check 2 is newer than check 1, the latest the row had seen when the hold was shown, so its
  // result ends the hold for this item.
  board.Record(Shop::kJd, 1, Result(Kind::kBuyable, 2, "手机", "1.00", "有货"), At(9));
  EXPECT_EQ(board.Rows()[0].state, ItemState::kInStock);
}

}  // namespace
}  // namespace veltrane
