/*
 * Checks how an item's page address is built from the shop, its configured host and the id, and
 * that the board hands back the addresses it was given. The first test compares whole addresses,
 * so the escaping and the text around the id are checked together. The second passes finished
 * addresses to an ItemBoard and does not call ItemLink.
 */
#include "monitor/ItemLink.h"

#include <gtest/gtest.h>

#include "monitor/ItemBoard.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

struct LinkCase {
  const char* name;
  Shop shop;
  std::string id;  // system text
  const char* link;
};

TEST(ItemLink, EachShopsPageWithTheIdEncoded) {
  Settings settings;
  settings.jdItemHost = "http://127.0.0.1:8080";
  settings.tmallItemHost = "https://detail.tmall.com";
  // Ids are escaped byte by byte in system text: 商品 becomes its four GBK bytes C9 CC C6 B7, and
  // the space becomes 20.
  const LinkCase cases[] = {
      {"a JD id", Shop::kJd, "100012043978", "http://127.0.0.1:8080/100012043978.html"},
      {"a Tmall id", Shop::kTmall, "553350127780",
       "https://detail.tmall.com/item.htm?id=553350127780"},
      // An id can add neither a path nor a query key, nor end the address.
      {"a JD id with a path and a query", Shop::kJd, "1/../2?x=1#y",
       "http://127.0.0.1:8080/1%2F..%2F2%3Fx%3D1%23y.html"},
      {"a Tmall id with a query key", Shop::kTmall, "1&areaId=2",
       "https://detail.tmall.com/item.htm?id=1%26areaId%3D2"},
      {"a Tmall id keeps its commas", Shop::kTmall, "1,2",
       "https://detail.tmall.com/item.htm?id=1,2"},
      {"a JD id keeps none", Shop::kJd, "1,2", "http://127.0.0.1:8080/1%2C2.html"},
      {"spaces and Chinese, as the lists hold them", Shop::kJd, SysText("商品 1"),
       "http://127.0.0.1:8080/%C9%CC%C6%B7%201.html"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ItemLink(settings, c.shop, c.id), c.link);
  }
}

TEST(ItemLink, TheBoardKeepsEachRowsLink) {
  ItemBoard board;
  // Links pair with ids by position and JD rows come before Tmall rows, so "3" is the third row
  // and the empty last list leaves it without a link.
  board.Watch({"1", "2"}, {"3"}, {"http://j/1.html", "http://j/2.html"}, {});
  const std::vector<BoardRow> rows = board.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].link, "http://j/1.html");
  EXPECT_EQ(rows[1].link, "http://j/2.html");
  EXPECT_EQ(rows[2].link, "") << "a row the run gave no link has none";
}

}  // namespace
}  // namespace veltrane
