// Writes the seed corpora of the fuzz targets from the shop simulator's
// answer forms: JD item pages, customer-service and stock JSONP, Tmall mobile
// pages and the promotion answer, for a few item states, each cut or wrapped
// the way its target reads its input.
//   fuzz_make_seeds DIR      one folder per target under DIR (fuzz/corpus)
// Existing seed files of the same name are overwritten; nothing is deleted.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/InputParts.h"
#include "shopsim/ShopPages.h"
#include "text/Encoding.h"
#include "text/ResponseDecoding.h"
#include "text/TextHelpers.h"

namespace {

using namespace veltrane;
namespace fs = std::filesystem;

// The length matters: these 13 characters and the "(" after them are the 14 that JdSeeds drops
// from the front of a stock answer. A callback of another length needs another count there.
constexpr const char* kCallback = "jQuery1234567";
constexpr const char* kGbkHeaders = "Content-Type: text/html;charset=gbk\r\nServer: shopsim";
constexpr const char* kUtf8Headers = "Content-Type: text/html; charset=UTF-8";

// Set by main before the seed functions run, since Write puts each target's folder under it.
fs::path gRoot;
int gWritten = 0;

// Creates the target's folder when it is not there yet. Binary mode keeps CR LF and raw bytes as
// given, and the length comes from the string, so zero bytes inside a seed are written too. The
// counter goes up once per call: two calls with the same target and name count twice but leave one
// file.
void Write(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path dir = gRoot / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ++gWritten;
}

// The number goes in front as one raw byte, not as a digit: Mode(1, "{}") gives the three bytes 01
// 7B 7D.
std::string Mode(int mode, const std::string& text) {
  return std::string(1, static_cast<char>(mode)) + text;
}

struct JdCase {
  const char* name;
  JdItemState item;
};

// The case names become parts of seed file names, so they must differ or a later case overwrites
// an earlier one. JdSeeds also compares with "in-stock"; renaming that case would drop the seeds
// written for it alone.
std::vector<JdCase> JdCases() {
  JdItemState inStock{.name = "华为Mate30 5G 8GB+256GB", .inStock = true};
  JdItemState outOfStock{.name = "小米10 至尊纪念版"};
  JdItemState offShelf{.name = "荣耀30 Pro", .offShelf = true};
  JdItemState noPrice{.name = "一加8", .price = "-1"};
  JdItemState brokenQuote{.name = "OPPO Reno4", .inStock = true, .brokenQuoteField = true};
  JdItemState supermarket{.name = "洗衣液",
                          .title = "【京东超市】洗衣液 3kg【行情 报价 价格 评测】-京东",
                          .category = "1316,1625,1671",
                          .inStock = true,
                          .shipper = "京东物流"};
  return {{"in-stock", inStock}, {"out-of-stock", outOfStock},  {"off-shelf", offShelf},
          {"no-price", noPrice}, {"broken-quote", brokenQuote}, {"supermarket", supermarket}};
}

struct TmallCase {
  const char* name;
  TmallItemState item;
};

std::vector<TmallCase> TmallCases() {
  // Start times are milliseconds since 1970. "scheduled" and "started" stand for a sale still
  // ahead and one already begun, which holds while the clock lies between the two values.
  // TmallSeeds picks "scheduled" by name for its extra seeds.
  return {{"in-stock", {.title = "Apple iPhone 11 64G", .quantity = 120}},
          {"sold-out", {.title = "华为P40 Pro", .quantity = 0}},
          {"scheduled", {.title = "小米10 预售", .quantity = 3, .startTimeMs = 1900000000000}},
          {"started", {.title = "荣耀V30", .quantity = 8, .startTimeMs = 1500000000000}},
          {"off-shelf", {.title = "一加8 Pro", .quantity = 6, .offShelf = true}}};
}

// The item data script of a Tmall page, as the probe cuts it out.
std::string TmallData(const std::string& page) {
  // The closing mark includes the space after the tag, so a script end without that space does not
  // match.
  return TextBetween(page, "_DATA_Mdskip =", "</script> ");
}

std::string PromoAnswer(const std::string& link) {
  // JsonQuoted supplies the quotes around the link, which is why the text on both sides of it has
  // none.
  return "{\"skuInfos\":[{\"unionUrl\":" + JsonQuoted(link) + "}]}";
}

void JdSeeds() {
  for (const JdCase& c : JdCases()) {
    const std::string id = "100012043978";
    const std::string page = JdItemPage(id, c.item);
    const std::string chat = JdChatAnswer(kCallback, c.item);
    const std::string stock = JdStockAnswer(kCallback, id, "1_72_2799_0", c.item);
    // Cuts jQuery1234567({...}) down to {...}: 14 characters off the front and the closing
    // parenthesis off the end. stockJson is decoded text, while the JSONP seeds below take the
    // answer with its escapes untouched.
    const std::string stockJson = TextDropRight(TextDropLeft(DecodeUnicodeEscapes(stock), 14), 1);
    // The chat answer starts as UTF-8 and is converted before the cut, so chatJson holds GBK
    // bytes.
    const std::string chatJson = TextBetween(Utf8ToGbk(chat), "(", ")");
    const std::string name = c.name;

    Write("JdProbeCuts", name, fuzz::JoinParts({kGbkHeaders, page, chat, stock}));
    Write("JsonParse", "jd-stock-" + name, Mode(1, stockJson));
    Write("JsonParse", "jd-stock-jsonp-" + name, Mode(3, stock));
    Write("DecodeUnicodeEscapes", "jd-stock-" + name, stock);
    // The seed names in this block carry no state name, so running it for more cases would
    // overwrite its own files. The page is GBK and is converted for the UTF-8 seed, so that its
    // bytes agree with the charset in kUtf8Headers.
    if (name == "in-stock") {
      Write("JdProbeCuts", "utf8-page",
            fuzz::JoinParts({kUtf8Headers, Utf8FromGbk(page), chat, stock}));
      Write("JsonParse", "jd-chat-jsonp", Mode(3, Utf8ToGbk(chat)));
      Write("JsonParse", "jd-chat", Mode(0, chatJson));
      Write("Encoding", "jd-page-gbk", page);
      Write("Encoding", "jd-chat-utf8", chat);
      Write("Encoding", "utf16le-title",
            Utf16LeBytes(Utf16FromGbk(TextBetween(page, "<title>", "</title>"))));
      for (const char* path : {"stock.stockDesc", "stock.jdPrice.p", "stock.serviceInfo"}) {
        // The path takes the first line and the document follows it. The parentheses make "\n" +
        // stockJson a std::string first; without them two char pointers would be added, which does
        // not compile.
        Write("JsonDocumentPath", std::string("jd-") + path, Mode(1, path + ("\n" + stockJson)));
      }
      Write("JsonDocumentPath", "jd-venderId", Mode(0, "venderId\n" + chatJson));
    }
  }
}

void TmallSeeds() {
  for (const TmallCase& c : TmallCases()) {
    const std::string page = TmallItemPage("611894221368", c.item);
    const std::string name = c.name;
    std::string data = TmallData(page);
    Write("TmallProbeCuts", name, fuzz::JoinParts({kGbkHeaders, page}));
    Write("RemoveBlankLines", "tmall-data-" + name, data);
    // The blank-line seed above needs the data as cut from the page, so trimming comes after it;
    // the JSON seeds below share the trimmed text.
    data = TrimText(data);
    Write("ScriptJsonProbePaths", name, data);
    Write("JsonParse", "tmall-data-" + name, Mode(1, data));
    if (name == "scheduled") {
      // The quantity is addressed in two notations: sku2info['0'] in the script seeds here and
      // sku2info.0 in the document path below. The script seeds also have no mode byte in front of
      // the path.
      const std::pair<const char*, const char*> paths[] = {
          {"title", "item.title"},
          {"start-time", "trade.startTime"},
          {"quantity", "skuCore.sku2info['0'].quantity"}};
      for (const auto& [file, path] : paths) {
        Write("ScriptJsonParse", file, std::string(path) + "\n" + data);
      }
      Write("JsonDocumentPath", "tmall-quantity", Mode(1, "skuCore.sku2info.0.quantity\n" + data));
      Write("TmallProbeCuts", "utf8-page", fuzz::JoinParts({kUtf8Headers, Utf8FromGbk(page)}));
    }
  }
}

void PromoSeeds() {
  const std::string answer = PromoAnswer("http://127.0.0.1:8080/promo/landing");
  Write("JsonParse", "promo", Mode(1, answer));
  Write("JsonDocumentPath", "promo", Mode(1, "skuInfos[0].unionUrl\n" + answer));
  Write("JsonParse", "promo-refused", Mode(1, "{\"code\":403,\"message\":\"not signed in\"}"));
}

void PathSeeds() {
  int op = 0;
  for (const char* path : {"stock.stockDesc", "stock.jdPrice.p", "skuInfos[0].unionUrl", "a.b[5]",
                           "o.y.z", "[\"a.b\"][1]", "a\\.b[2]"}) {
    Write("JsonPath", "path-" + std::to_string(op), Mode(op, path));
    // Steps of three give the seven paths the leading bytes 0, 3, 6 and so on up to 18. The number
    // is also the file name, so inserting a path renames the seeds after it.
    op += 3;
  }
}

void TextSeeds() {
  // By the target's model, one CR LF goes off each end, the run of three line breaks shrinks to
  // one, and the line with a single space stays: id, CR LF, id, CR LF, space, CR.
  Write("RemoveBlankLines", "item-list", "\r\n100012043978\r\n\r\n\r\n100008348542\r\n \r\n\r\n");
  // No CR LF at either end here, so nothing is trimmed; the model's result is "a\nb\r\nc".
  Write("RemoveBlankLines", "bare-lf", "a\n\n\nb\r\r\nc\n");
  Write("DecodeUnicodeEscapes", "escapes", "cb({\"a\":\"\\u6709\\x41\\101\\'%u8d27%41\\\r\n\"})");
  // The byte FF can begin no UTF-8 character, so the target finds this seed malformed and skips
  // its UTF-8 round-trip check.
  Write("Encoding", "mixed", SysText("有货，下单后立即发货") + "\xff\xfe\x80\xa1\xa1");
}

void HttpSeeds() {
  const std::string promoCookies =
      "client_type=android;app_id=161;login_mode=2;jxjpin=pin;tgt=ticket;qwd_chn=99;qwd_schn=1";
  Write("Cookies", "promo-jar",
        fuzz::JoinParts({promoCookies, "sid=42; lang=cn",
                         "Set-Cookie: sid=42; Path=/\r\nset-cookie: lang=cn\r\nServer: x"}));
  Write("Cookies", "deleted",
        fuzz::JoinParts({"a=1; b=2; c=3", " b=deleted ;d=4;a=1",
                         "Set-Cookie: c=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"
                         "Set-Cookie:e=5"}));
  // Besides ordinary names, this has a line without a colon, a name with a double and a trailing
  // hyphen, and a last line without CR LF.
  Write("CapitalizeHeaderNames", "request",
        "user-agent: jxj/3.5.22\r\naccept-language: zh-cn\r\ncontent-type: "
        "application/x-www-form-urlencoded\r\nno colon\r\nx--y-: z");
}

void QueueSeeds() {
  // Operation codes as TextQueue_fuzz.cpp reads them.
  const std::string pushesAndPops = {
      '\x00', 0,   7,   1,   '\x34', '\x12', 2,  1,   2,   3,   4,   9,  5,      3, 'a',
      'b',    'c', 6,   1,   20,     11,     12, 13,  17,  20,  21,  22, '\x89', 4, 0,
      'x',    'y', 'z', 'w', '\x89', 4,      0,  'x', 'y', 'z', 'w', 20, 24};
  // The bytes include zeros, so the string is built from a brace list; a plain literal would end
  // at the first zero.
  Write("TextQueue", "pushes-and-pops", pushesAndPops);
  std::string grow = {'\x90', 23, 0, 1};  // a 17 KiB limit, a 2 KiB step
  // Braces make a string of the three listed bytes, while parentheses make 255 copies of 'q'. Each
  // round therefore adds 258 bytes, 3096 over the twelve.
  for (int i = 0; i < 12; ++i) grow += std::string{9, '\xff', '\x07'} + std::string(255, 'q');
  grow += std::string{20, 20, 20, 20, 20, 20, 24, 25, 0, 4, 22};
  Write("TextQueue", "grow-and-refuse", grow);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  JdSeeds();
  TmallSeeds();
  PromoSeeds();
  PathSeeds();
  TextSeeds();
  HttpSeeds();
  QueueSeeds();
  std::printf("%d seed files under %s\n", gWritten, gRoot.c_str());
  return 0;
}
