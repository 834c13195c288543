/*
 * Checks how the text of an item list becomes items, from the plain cutting into pieces, through
 * the id held in a shop's link, to whole entries with a price limit and a region. The tests call
 * free functions on literal text and share no state, so their order does not matter. A list read
 * without trouble has items and an empty `bad`; otherwise `bad` holds the first refused entry and
 * `problem` the reason.
 */
#include "settings/ItemIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {
namespace {

TEST(SplitItemIds, OneMemberPerLine) {
  EXPECT_EQ(SplitItemIds("a\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(SplitItemIds("").empty());
  EXPECT_TRUE(SplitItemIds("\r\n\r\n").empty());
  // Empty lines between and after the ids add no empty members.
  EXPECT_EQ(SplitItemIds("a\r\n\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
}

TEST(SplitItemIds, CommasAndEveryKindOfLineBreakPartIds) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> ids;
  };
  // Blanks are cut only at the ends of a piece: " \t1 " gives "1", while a piece with spaces
  // inside stays whole. Separators in a row, or at either end, yield nothing.
  const Case cases[] = {
      {"one id", "100012043978", {"100012043978"}},
      {"a comma", "100012043978,100008348542", {"100012043978", "100008348542"}},
      {"LF", "1\n2", {"1", "2"}},
      {"CR LF", "1\r\n2", {"1", "2"}},
      {"a lone CR", "1\r2", {"1", "2"}},
      {"all of them in one list", "1,2\r\n3\n4\r5", {"1", "2", "3", "4", "5"}},
      {"spaces and tabs around an id", " \t1 ,  2\t\r\n 3 ", {"1", "2", "3"}},
      {"a space inside an id stays", "天猫 旗舰店 9", {"天猫 旗舰店 9"}},
      {"empty pieces", ",,1,,\r\n\r\n,2,\n\n", {"1", "2"}},
      {"pieces of blanks", " , \t \r\n  ", {}},
      // GB18030 bytes of 商品 and of a four-byte character: no byte of them
      // is a comma, a line break or a space.
      {"system text",
       "\xC9\xCC\xC6\xB7,\x95\x32\x82\x36",
       {"\xC9\xCC\xC6\xB7", "\x95\x32\x82\x36"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitItemIds(c.text), c.ids);
  }
}

struct LinkCase {
  const char* name;
  const char* text;
  // The shop asked for, not the one the link belongs to: a valid link of the other shop gives an
  // empty id. Taobao links count as kTmall.
  Shop shop;
  const char* id;  // empty: no link of the shop
};

TEST(ItemIdFromLink, TakesTheIdOfEveryFormOfItemLink) {
  // For JD the id is the number before ".html" in the path, for Tmall the `id` field wherever it
  // stands in the query. The host must match at a dot, so notjd.com fails, and "12a" is refused
  // whole instead of being read as 12.
  const std::vector<LinkCase> cases = {
      {"JD page", "https://item.jd.com/100012043978.html", Shop::kJd, "100012043978"},
      {"JD page with a query", "https://item.jd.com/100012043978.html?spm=1.2#crumb", Shop::kJd,
       "100012043978"},
      {"JD mobile page", "https://item.m.jd.com/product/5089253.html", Shop::kJd, "5089253"},
      {"JD global", "http://npcitem.jd.hk/1234.html", Shop::kJd, "1234"},
      {"JD in capitals", "HTTPS://ITEM.JD.COM/42.HTML", Shop::kJd, "42"},
      {"Tmall page", "https://detail.tmall.com/item.htm?id=553350127780", Shop::kTmall,
       "553350127780"},
      {"Tmall id after other fields", "https://detail.m.tmall.com/item.htm?spm=a1&id=7&sku=9",
       Shop::kTmall, "7"},
      {"Taobao page", "https://item.taobao.com/item.htm?id=99", Shop::kTmall, "99"},
      {"a JD link is no Tmall item", "https://item.jd.com/1.html", Shop::kTmall, ""},
      {"a Tmall link is no JD item", "https://detail.tmall.com/item.htm?id=1", Shop::kJd, ""},
      {"another host that ends alike", "https://notjd.com/1.html", Shop::kJd, ""},
      {"a host that only holds the name", "https://jd.com.example/1.html", Shop::kJd, ""},
      {"no id in the query", "https://detail.tmall.com/item.htm?sku=1", Shop::kTmall, ""},
      {"letters in the id", "https://item.jd.com/12a.html", Shop::kJd, ""},
      {"no scheme", "item.jd.com/1.html", Shop::kJd, ""},
      {"another scheme", "ftp://item.jd.com/1.html", Shop::kJd, ""},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ItemIdFromLink(c.text, c.shop), c.id);
  }
}

TEST(ReadItemList, IdsAndLinksAreItemsAndAnythingElseIsNamed) {
  const ItemList good =
      ReadItemList("100012043978\r\nhttps://item.jd.com/5089253.html, 42", Shop::kJd);
  EXPECT_EQ(good.Ids(), (std::vector<std::string>{"100012043978", "5089253", "42"}));
  EXPECT_TRUE(good.bad.empty());
  // Reading goes on past a bad entry: "2" is still kept after "abc", and the later "x y" does not
  // replace "abc" in `bad`.
  const ItemList bad = ReadItemList("1\nabc\n2\nx y", Shop::kTmall);
  EXPECT_EQ(bad.Ids(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(bad.bad, "abc") << "the first entry that is no item";
  EXPECT_EQ(bad.problem, EntryProblem::kNotAnItem);
}

// Each entry as a user may write it, and what it reads as: its item, or the
// problem that refuses it.
struct EntryCase {
  const char* entry;
  EntryProblem problem;
  // Compared only when `problem` is kNone; the refused cases leave it empty.
  WatchedItem item;
};

TEST(ReadItemList, OptionsFollowTheIdOrAreRefusedWithTheReason) {
  using P = EntryProblem;
  // Prices are held in hundredths: 5999.5 becomes 599950, and the highest accepted, 100000000,
  // becomes 10'000'000'000, which needs more than 32 bits. No limit is nullopt, distinct from a
  // limit of 0. Regions are written from 1 but held from 0, so "@2" and "@上海" both give 1. The two
  // options may come in either order, each at most once, but the id must come first.
  const std::vector<EntryCase> cases = {
      {"100012043978", P::kNone, {"100012043978", std::nullopt, std::nullopt}},
      {"100012043978 <=5999 @上海", P::kNone, {"100012043978", 599900, 1}},
      {"100012043978   @2\t<=0.99", P::kNone, {"100012043978", 99, 1}},
      {"100012043978 <=5999.5", P::kNone, {"100012043978", 599950, std::nullopt}},
      {"100012043978 <=0", P::kNone, {"100012043978", 0, std::nullopt}},
      {"100012043978 <=100000000", P::kNone, {"100012043978", 10'000'000'000, std::nullopt}},
      {"https://item.jd.com/42.html <=10 @黑龙江省", P::kNone, {"42", 1000, 7}},
      {"100012043978 <=59.999", P::kBadPrice, {}},
      {"100012043978 <=", P::kBadPrice, {}},
      {"100012043978 <=-1", P::kBadPrice, {}},
      {"100012043978 <=1e3", P::kBadPrice, {}},
      {"100012043978 <=5.", P::kBadPrice, {}},
      {"100012043978 <=100000000.01", P::kBadPrice, {}},
      {"100012043978 <=99999999999999999999", P::kBadPrice, {}},
      {"100012043978 @火星", P::kBadRegion, {}},
      {"100012043978 @32", P::kBadRegion, {}},
      {"100012043978 @", P::kBadRegion, {}},
      {"100012043978 <=1 <=2", P::kTwice, {}},
      {"100012043978 @1 @上海", P::kTwice, {}},
      {"100012043978 cheap", P::kUnknownOption, {}},
      {"100012043978 < =5", P::kUnknownOption, {}},
      {"<=5 100012043978", P::kNotAnItem, {}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.entry);
    const ItemList list = ReadItemList(c.entry, Shop::kJd);
    EXPECT_EQ(list.problem, c.problem);
    if (c.problem == P::kNone) {
      ASSERT_EQ(list.items.size(), 1u);
      EXPECT_EQ(list.items[0], c.item);
    } else {
      // `bad` repeats the whole entry, not just the option that failed.
      EXPECT_EQ(list.bad, c.entry);
      // A good id with a bad option is dropped too, so it is not taken as an item without its
      // limit or region.
      EXPECT_TRUE(list.items.empty());
      EXPECT_STRNE(ProblemText(c.problem), "");
    }
  }
}

}  // namespace
}  // namespace veltrane
