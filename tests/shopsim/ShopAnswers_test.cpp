// The shop answers in the exact byte forms the probes cut apart.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "RawSocket.h"
#include "shopsim/ShopSimulator.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

using test::BodyOf;
using test::RawExchange;

// Takes the text between the first start marker and the first end marker after it, so "(" and ")"
// on "f(a)b)" give "a". A missing marker gives an empty string, which looks the same as nothing
// between the two.
std::string Between(const std::string& text, const std::string& start, const std::string& end) {
  const size_t from = text.find(start);
  if (from == std::string::npos) return {};
  const size_t to = text.find(end, from + start.size());
  if (to == std::string::npos) return {};
  return text.substr(from + start.size(), to - from - start.size());
}

class ShopAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(simulator_.Start()); }

  // A status other than 200 is reported with the first 80 bytes of the answer, but the body is
  // still returned and the test goes on.
  std::string Get(const std::string& target) {
    const auto answer = RawExchange(
        simulator_.Port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(answer.bytes.starts_with("HTTP/1.1 200 ")) << answer.bytes.substr(0, 80);
    return BodyOf(answer.bytes);
  }

  ShopSimulator simulator_;
};

TEST_F(ShopAnswersTest, JdItemPageIsGbkWithTitleCategoryAndShelfMark) {
  struct Case {
    const char* name;
    JdItemState item;
    std::string expectedTitle;  // UTF-8
    bool offShelf;
  };
  // Leaves the title unset, so the page builds one from the name and the shop's suffix. The
  // supermarket row sets a title, which is then used whole in place of the built one.
  JdItemState plain;
  plain.name = "华为 Mate 40 Pro";
  JdItemState supermarket = plain;
  supermarket.title = "【京东超市】华为 Mate 40 Pro【行情 报价 价格 评测】-京东";
  JdItemState gone = plain;
  gone.offShelf = true;
  gone.category = "1318,1466,1694";
  const std::vector<Case> cases = {
      {"plain", plain, "华为 Mate 40 Pro【行情 报价 价格 评测】-京东", false},
      {"title variant", supermarket, supermarket.title, false},
      {"off the shelf", gone, "华为 Mate 40 Pro【行情 报价 价格 评测】-京东", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Every row stores its state under the same item number, replacing the row before.
    simulator_.SetJdItem("100012043978", row.item);
    const std::string page = Get("/100012043978.html?dist=jd");
    // Compares GBK bytes with GBK bytes, so a page sent in another encoding fails even if it would
    // read the same on screen.
    EXPECT_EQ(Between(page, "<title>", "</title>"), GbkFromUtf8(row.expectedTitle));
    EXPECT_EQ(Between(page, "cat: [", "],"), row.item.category);
    EXPECT_EQ(page.find(SysText("已下柜")) != std::string::npos, row.offShelf);
    EXPECT_EQ(page.find("\xe4\xba\xac"), std::string::npos) << "UTF-8 bytes of 京 in a GBK page";
  }
}

TEST_F(ShopAnswersTest, UnknownJdItemIsOnPageButOutOfStock) {
  // No item is set for 555, so this shows the default state: its number is part of the name and
  // title.
  const std::string page = Get("/555.html?dist=jd");
  EXPECT_EQ(Between(page, "<title>", "</title>"),
            SysText("京东模拟商品555【行情 报价 价格 评测】-京东"));
  const std::string stock =
      Get("/stock?skuId=555&area=1_72_2799_0&venderId=1&buyNum=1&cat=1&callback=jQuery1000001");
  EXPECT_NE(stock.find("\\u65e0\\u8d27"), std::string::npos) << stock;  // 无货
}

TEST_F(ShopAnswersTest, CheckChatIsUtf8JsonpEchoingTheCallback) {
  JdItemState item;
  item.name = "x";
  item.venderId = "1000000127";
  simulator_.SetJdItem("42", item);
  const std::string body =
      Get("/api/checkChat?callback=jQuery1654321&pid=42&returnCharset=utf-8&_=1600000000000");
  ASSERT_TRUE(body.starts_with("jQuery1654321(")) << body;
  // The probe takes what lies between the first '(' and the first ')'.
  const auto json = nlohmann::json::parse(Between(body, "(", ")"));
  // The id was set as a string but is compared with a number, so the answer has to carry it
  // without quotes.
  EXPECT_EQ(json["venderId"], 1000000127);
  EXPECT_EQ(json["seller"], "京东自营");  // UTF-8 on the wire
}

TEST_F(ShopAnswersTest, StockAnswerIsEscapedJsonpThatTheProbeCanCutAndRepair) {
  struct Case {
    const char* name;
    bool inStock;
    std::string price;
    bool brokenQuote;
  };
  const std::vector<Case> cases = {
      {"in stock", true, "5999.00", false},
      {"out of stock", false, "5999.00", false},
      {"no price", true, "-1", false},
      {"field to repair", true, "129.90", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    JdItemState item;
    item.name = "x";
    item.inStock = row.inStock;
    item.price = row.price;
    item.brokenQuoteField = row.brokenQuote;
    simulator_.SetJdItem("100007285152", item);
    const std::string body = Get(
        "/stock?skuId=100007285152&area=1_72_2799_0&venderId=1000000127&buyNum=1&cat=9987,653,655"
        "&callback=jQuery1987654");
    // The cast matters where char is signed: a byte such as 0xe4 would be negative there and pass
    // as less than 0x80.
    for (const char c : body) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "not ASCII";
    ASSERT_TRUE(body.starts_with("jQuery1987654(")) << body;
    // "jQuery1987654(" is 14 characters long: 6 letters, 7 digits and the bracket. Taking size -
    // 15 characters from position 14 drops those and the closing bracket.
    ASSERT_TRUE(body.ends_with(")"));
    // The probe's own steps: drop 14 bytes and the last one, then repair.
    std::string text = body.substr(14, body.size() - 15);
    // The pattern is three characters, quote, backslash, quote: a string that opens and then
    // escapes its own end. JSON with it does not parse as intended, so it may appear only in the
    // row that asks for it.
    EXPECT_EQ(text.find("\"\\\"") != std::string::npos, row.brokenQuote);
    // Each pass swaps one broken spot for the complete string "99999", quotes included, and the
    // loop ends when no spot is left.
    for (size_t at; (at = text.find("\"\\\"")) != std::string::npos;) {
      text.replace(at, 3, "\"99999\"");
    }
    const auto json = nlohmann::json::parse(text);  // \u escapes decoded here
    const std::string desc = json["stock"]["stockDesc"];
    // Parsing has turned the escapes into UTF-8, so the plain literal can be searched for here.
    EXPECT_EQ(desc.find("有货") != std::string::npos, row.inStock) << desc;
    EXPECT_EQ(json["stock"]["jdPrice"]["p"], row.price);
    EXPECT_EQ(Between(json["stock"]["serviceInfo"], "red'>", "<"), "京东");
    // Being unequal to !inStock means being equal to inStock: the escaped 有货 is in the raw bytes
    // exactly when the item is in stock.
    EXPECT_NE(body.find("\\u6709\\u8d27") != std::string::npos, !row.inStock);
  }
}

TEST_F(ShopAnswersTest, TmallPageCarriesTheItemDataBetweenTheMarkers) {
  struct Case {
    const char* name;
    TmallItemState item;
  };
  TmallItemState stocked{"小米手环 5", 12, std::nullopt, false};
  TmallItemState scheduled{"小米手环 5", 3, 1900000000000LL, false};
  // A start time of 0 is still a start time. The optional's presence decides whether the field is
  // written, so this row expects startTime 0 and not a missing field.
  TmallItemState zeroStart{"小米手环 5", 6, 0LL, false};
  TmallItemState gone{"小米手环 5", 0, std::nullopt, true};
  const std::vector<Case> cases = {
      {"no start time", stocked}, {"scheduled", scheduled}, {"start 0", zeroStart}, {"gone", gone}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    simulator_.SetTmallItem("553350127780", row.item);
    const std::string page = Get("/item.htm?id=553350127780&areaId=110101");
    EXPECT_EQ(page.find(SysText("已下架")) != std::string::npos, row.item.offShelf);
    // The line ends, the two spaces before the brace and the space after </script> below are part
    // of the form; a tidier page would fail here.
    EXPECT_NE(page.find("<script>\r\nvar _DATA_Mdskip =  {"), std::string::npos);
    std::string data = Between(page, "_DATA_Mdskip =", "</script> ");
    ASSERT_FALSE(data.empty());
    // Blank lines are plain whitespace to JSON, so the parse below accepts them.
    EXPECT_NE(data.find("\r\n\r\n"), std::string::npos) << "blank lines inside, as the shop has";
    // The page is GBK but the parser needs UTF-8, so the cut data is converted first.
    const auto json = nlohmann::json::parse(Utf8FromGbk(data));
    EXPECT_EQ(json["item"]["title"], row.item.title);
    EXPECT_EQ(json["skuCore"]["sku2info"]["0"]["quantity"], row.item.quantity);
    if (row.item.startTimeMs) {
      EXPECT_EQ(json["trade"]["startTime"], *row.item.startTimeMs);
    } else {
      EXPECT_FALSE(json["trade"].contains("startTime"));
    }
  }
  // The link form, without the area, shows the same item.
  EXPECT_NE(Get("/item.htm?id=553350127780").find(SysText("小米手环 5")), std::string::npos);
}

TEST_F(ShopAnswersTest, PushPostsAreRecordedAsSent) {
  // Splitting at '&' gives three fields: the text, a bare 1 and desp. That is the count expected
  // below, while the body itself must come back byte for byte.
  const std::string body = SysText("text=京东商品&1&desp=购买链接：http://127.0.0.1/1.html");
  const auto answer =
      RawExchange(simulator_.Port(),
                  "POST /SCU123abc.send HTTP/1.1\r\nHost: x\r\nContent-Type: "
                  "application/x-www-form-urlencoded\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  EXPECT_TRUE(answer.bytes.starts_with("HTTP/1.1 200 "));
  const auto posts = simulator_.PushPosts();
  ASSERT_EQ(posts.size(), 1u);
  // The key is the path without its leading slash and the .send ending.
  EXPECT_EQ(posts[0].key, "SCU123abc");
  EXPECT_EQ(posts[0].body, body);
  EXPECT_EQ(posts[0].text, SysText("京东商品"));  // the unescaped '&' splits the title
  EXPECT_EQ(posts[0].desp, SysText("购买链接：http://127.0.0.1/1.html"));
  EXPECT_EQ(posts[0].fields.size(), 3u);
  // Borrows a request object for its header lookup, which finds the header sent as Content-Type
  // under its lower-case name.
  RecordedRequest asRequest;
  asRequest.headers = posts[0].headers;
  EXPECT_EQ(asRequest.Header("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(ShopAnswersTest, PromoLookupChecksTheAppIdentity) {
  simulator_.SetPromoAccount("0123456789abcdef", "T-ticket_1");
  // The cookie has to match in the order of its fields as well as in their values; the last row
  // holds the same fields with the first two swapped and gets 403.
  const std::string good =
      "client_type=android;app_id=161;login_mode=2;jxjpin=0123456789abcdef;tgt=T-ticket_1;"
      "qwd_chn=99;qwd_schn=1";
  struct Case {
    const char* name;
    std::string cookie;
    std::string agent;
    std::string expectedStart;
  };
  // Each refused row differs from the accepted one in a single respect, agent, ticket or field
  // order, so a failure points to the check that broke.
  const std::vector<Case> cases = {
      {"signed in", good, "jxj/3.5.22", "HTTP/1.1 200 "},
      {"browser agent", good, "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)",
       "HTTP/1.1 403 "},
      {"wrong ticket",
       "client_type=android;app_id=161;login_mode=2;jxjpin=0123456789abcdef;tgt=x;"
       "qwd_chn=99;qwd_schn=1",
       "jxj/3.5.22", "HTTP/1.1 403 "},
      {"fields reordered",
       "app_id=161;client_type=android;login_mode=2;jxjpin=0123456789abcdef;"
       "tgt=T-ticket_1;qwd_chn=99;qwd_schn=1",
       "jxj/3.5.22", "HTTP/1.1 403 "},
  };
  simulator_.SetPromoLink("https://u.example/abc");
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto answer = RawExchange(
        simulator_.Port(), "GET /promo HTTP/1.1\r\nHost: x\r\nCookie: " + row.cookie +
                               "\r\nUser-Agent: " + row.agent + "\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(answer.bytes.starts_with(row.expectedStart)) << answer.bytes.substr(0, 40);
    // Only the accepted row is expected to carry the link, so the body is parsed for that one
    // alone.
    if (row.expectedStart.find("200") != std::string::npos) {
      EXPECT_EQ(nlohmann::json::parse(BodyOf(answer.bytes))["skuInfos"][0]["unionUrl"],
                "https://u.example/abc");
    }
  }
  // Replaces the whole answer body, so the link set before no longer shows; the request still
  // signs in with the good cookie and agent.
  simulator_.SetPromoBody("{\"skuInfos\":[]}");
  const auto empty =
      RawExchange(simulator_.Port(), "GET /promo HTTP/1.1\r\nHost: x\r\nCookie: " + good +
                                         "\r\nUser-Agent: jxj/3.5.22\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(BodyOf(empty.bytes), "{\"skuInfos\":[]}");
}

}  // namespace
}  // namespace veltrane
