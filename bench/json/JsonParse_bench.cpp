// Parse throughput of JsonDocument against RapidJSON, nlohmann::json and
// simdjson on three generated documents, and the cost of one path read.
//
// Every figure counts the bytes of the document's UTF-8 form, so MB/s are
// documents per second on a common scale: ParseW reads the UTF-16 form (twice
// the bytes for ASCII), Parse the GBK form (converted to UTF-16 first), the
// peers the UTF-8 form. Each iteration makes a fresh document, as a probe
// does for each answer; simdjson keeps one parser, as it is meant to be used.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <nlohmann/json.hpp>
#include <string>

#include "json/JsonDocument.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// Builds three JSON texts in memory, keeps each in three encodings and times how long each parser
// takes to turn one of them into a document. The generators return UTF-8, MakeForms derives the
// other encodings from it, and Document holds the results for the life of the process, so building
// them stays outside the timed loops. A benchmark's argument picks the text, and Label uses the
// same argument after the loop to report bytes and a name. The last benchmark parses once and
// times only a lookup by path.
struct Forms {
  std::string utf8;
  std::string gbk;
  std::string wide;  // UTF-16LE bytes and a NUL code unit
};

// Both conversions read utf8, so the move into forms.utf8 has to come last.
Forms MakeForms(std::string utf8) {
  Forms forms;
  forms.gbk = GbkFromUtf8(utf8);
  forms.wide = Utf16LeBytes(Utf16FromUtf8(utf8));
  // Two bytes, because wide is a string of bytes: "{}" becomes 4 bytes of text and 2 of
  // terminator.
  forms.wide.append(2, '\0');
  forms.utf8 = std::move(utf8);
  return forms;
}

// A stock service answer as the JD probe receives it, about 2 KB.
std::string StockAnswer() {
  // The literals are plain char and MakeForms takes them as UTF-8, so the compiler's execution
  // character set has to be UTF-8. BM_GetTextThreeSteps expects jdPrice.p to be "59.90". The SKU
  // id 100012043978 does not fit in 32 bits.
  std::string s =
      R"({"stock":{"realSkuId":100012043978,"skuId":100012043978,"code":1,)"
      R"("stockState":33,"stockDesc":"<strong>有货</strong>","StockStateName":"现货",)"
      R"("jdPrice":{"p":"59.90","op":"69.90","m":"99.00","id":"100012043978"},)"
      R"("serviceInfo":"由 <a href='//www.jd.com' target='_blank'>京东</a> 发货, )"
      R"(并提供售后服务. 23:10前下单，预计<b>明天(12月17日)</b>送达",)"
      R"("area":{"provinceName":"北京","cityName":"朝阳区","countyName":"三环以内",)"
      R"("success":true},"isJDexpress":"1","rid":null,"weightValue":"0.52kg",)"
      R"("promiseResult":"23:10前下单，预计<b>明天(12月17日)</b>送达",)"
      R"("promiseYX":{"resultCode":1,"systemCode":"1","helpLink":"",)"
      R"("iconTip":"京准达","iconSrc":"京准达","msg":"可选时间段配送"},)"
      R"("support":[{"id":"jzd","helpLink":"//help.jd.com/user/issue/103-983.html",)"
      R"("iconTip":"选择京准达服务，可指定精确时间点收货","showName":"京准达"},)"
      R"({"id":"dbd","helpLink":"//help.jd.com/user/issue/936.html",)"
      R"("iconTip":"可选择晚间配送","showName":"夜间配"}],)"
      R"("ir":[{"iconCode":"sendpay_zhun","iconType":0,"showName":"京准达",)"
      R"("iconTip":"选择京准达服务，可指定精确时间点收货","helpLink":"",)"
      R"("resultCode":1,"iconSrc":"京准达","picUrl":"","iconServiceType":6},)"
      R"({"iconCode":"service_jingzhunda","iconType":0,"showName":"211限时达",)"
      R"("iconTip":"上午下单，下午送达","helpLink":"//help.jd.com/user/issue/103-983.html",)"
      R"("resultCode":1,"iconSrc":"211限时达","picUrl":"","iconServiceType":1}],)"
      R"("eir":[{"iconCode":"freight","iconType":1,"showName":"免运费",)"
      R"("iconTip":"满99元免基础运费","helpLink":"","resultCode":1}],)"
      R"("dcId":"6","sid":"6","stockDescription":"有货","v":"0","dc":[{"dcId":"6",)"
      R"("deliveryStoreId":"5","freshEdi":null,"num":"9999","sid":"6"}],)"
      R"("arrivalDate":"","sr":null,"Ext":"YuShou:0,fare:0,isCanUseJQ,)"
      R"(isCanUseDQ,is7ToReturn:1","self_D":{"vid":1000000127,"df":null,)"
      R"("cg":"1318:1463:12102","colType":0,"id":1000000127,"po":"false",)"
      R"("type":0,"deliver":"京东","vender":"京东自营"}},"choseSuit":[]})";
  return s;
}

// An item's embedded data with many SKUs named in Chinese, about 150 KB.
std::string ItemData() {
  std::string s = R"({"item":{"itemId":"612345678901","title":"夏季新款纯棉短袖T恤男士宽松)"
                  R"(大码潮牌半袖上衣","brandName":"某某服饰","images":[)";
  for (int k = 0; k < 20; ++k) {
    // The comma goes before each element but the first, since JSON allows none after the last.
    if (k) s += ",";
    s += "\"//img.alicdn.com/imgextra/i";
    s += std::to_string(k % 4) + "/O1CN01abc" + std::to_string(k) + "_!!2206.jpg\"";
  }
  s += R"(]},"skuBase":{"props":[{"pid":"1627207","name":"颜色分类","values":[)";
  for (int k = 0; k < 40; ++k) {
    if (k) s += ",";
    s += R"({"vid":")" + std::to_string(28320 + k) + R"(","name":"颜色)" + std::to_string(k) +
         R"(号（经典款）","image":"//img.alicdn.com/v/)" + std::to_string(k) + R"(.jpg"})";
  }
  s += R"(]}],"skus":[)";
  for (int k = 0; k < 500; ++k) {
    if (k) s += ",";
    // The two property values cycle separately, over 40 and 12: k = 41 gives
    // 1627207:28321;20509:28386. The pair repeats after 120 SKUs, the least common multiple.
    s += R"({"skuId":")" + std::to_string(4800000000000LL + k) + R"(","propPath":"1627207:)" +
         std::to_string(28320 + k % 40) + R"(;20509:)" + std::to_string(28381 + k % 12) + "\"}";
  }
  s += R"(]},"skuCore":{"sku2info":{)";
  for (int k = 0; k < 500; ++k) {
    if (k) s += ",";
    s += '"';
    // Entry 0 gets the key "0" instead of a SKU id; from k = 1 on, the keys match the ids in skus,
    // such as 4800000000001. The quantity wraps at 300: k = 43 gives 301 % 300 = 1.
    s += std::to_string(k == 0 ? 0 : 4800000000000LL + k) + R"(":{"quantity":)" +
         std::to_string(k * 7 % 300) + R"(,"price":{"priceMoney":)" + std::to_string(5900 + k) +
         R"(,"priceText":")" + std::to_string(59 + k % 10) +
         R"(.00","priceTitle":"价格"},"logisticsTime":"付款后48小时内发货",)"
         R"("subPrice":{"priceText":"49.90","priceTitle":"券后价"}})";
  }
  s += R"(}},"trade":{"startTime":1734400000000,"buyEnable":"true","cartEnable":"true",)"
       R"("hintBanner":{"text":"该商品即将开售，敬请期待"}}})";
  return s;
}

// Many small objects, about 5 MB.
std::string ManySmallObjects() {
  std::string s = "[";
  // The size is tested before each object, so the text ends with the object that reaches 5,242,880
  // bytes and overshoots by less than that object.
  for (int k = 0; s.size() < 5 * 1024 * 1024; ++k) {
    if (k) s += ",";
    // The fraction has no leading zero: k = 1205 gives 205.5, not 205.05. The choice on k % 3
    // needs its parentheses, as + binds tighter than ?:.
    s += R"({"id":)" + std::to_string(100000 + k) + R"(,"sku":")" +
         std::to_string(100012043978LL + k) + R"(","name":"商品)" + std::to_string(k) +
         R"(","price":)" + std::to_string(k % 1000) + "." + std::to_string(k % 100) +
         R"(,"stock":)" + (k % 3 ? "true" : "false") + R"(,"tags":["a",")" +
         std::to_string(k % 17) + R"("],"area":null})";
  }
  s += "]";
  return s;
}

// The first call builds all three texts, whichever is asked for, so callers make it before their
// timed loop. The statics live until exit, which keeps the returned reference valid.
const Forms& Document(int which) {
  static const Forms stock = MakeForms(StockAnswer());
  static const Forms item = MakeForms(ItemData());
  static const Forms many = MakeForms(ManySmallObjects());
  return which == 0 ? stock : which == 1 ? item : many;
}

// Call this after the loop, when iterations() is final. The first argument indexes names, so the
// benchmark must be registered with one from 0 to 2.
void Label(benchmark::State& state, const Forms& forms) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(forms.utf8.size()));
  static const char* names[] = {"stock 2KB", "item 150KB", "small objects 5MB"};
  state.SetLabel(names[state.range(0)] + std::string(" (") + std::to_string(forms.utf8.size()) +
                 " bytes UTF-8)");
}

// Construction and destruction of the document fall inside the loop and count in the time, as they
// do for RapidJSON and nlohmann.
void BM_VeltraneParseW(benchmark::State& state) {
  const Forms& forms = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    JsonDocument doc;
    bool ok = doc.ParseW(forms.wide);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("parse failed");
  }
  Label(state, forms);
}

void BM_VeltraneParseGbk(benchmark::State& state) {
  const Forms& forms = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    JsonDocument doc;
    bool ok = doc.Parse(forms.gbk);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("parse failed");
  }
  Label(state, forms);
}

void BM_RapidJson(benchmark::State& state) {
  const Forms& forms = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::Document doc;
    // This overload does not decode in place, so forms.utf8 stays intact for the next iteration.
    doc.Parse(forms.utf8.data(), forms.utf8.size());
    if (doc.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  Label(state, forms);
}

void BM_Nlohmann(benchmark::State& state) {
  const Forms& forms = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The false turns exceptions off: bad input yields a discarded value, tested below.
    nlohmann::json doc = nlohmann::json::parse(forms.utf8, nullptr, false);
    if (doc.is_discarded()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  Label(state, forms);
}

void BM_SimdjsonDom(benchmark::State& state) {
  const Forms& forms = Document(static_cast<int>(state.range(0)));
  simdjson::dom::parser parser;
  // simdjson may read past the end of its input, so it needs a padded copy, made once before
  // timing.
  simdjson::padded_string padded(forms.utf8);
  for (auto _ : state) {
    // The element points into the parser's memory and is valid only until the next parse.
    simdjson::dom::element doc;
    auto error = parser.parse(padded).get(doc);
    if (error) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  Label(state, forms);
}

// DenseRange includes both ends, giving 0, 1 and 2. A fourth text needs a branch in Document, a
// name in Label and a wider range here.
BENCHMARK(BM_VeltraneParseW)->DenseRange(0, 2);
BENCHMARK(BM_VeltraneParseGbk)->DenseRange(0, 2);
BENCHMARK(BM_RapidJson)->DenseRange(0, 2);
BENCHMARK(BM_Nlohmann)->DenseRange(0, 2);
BENCHMARK(BM_SimdjsonDom)->DenseRange(0, 2);

// The read the JD probe makes after each parse: three steps, GBK in and out.
void BM_GetTextThreeSteps(benchmark::State& state) {
  // Parsed once, outside the loop, so only the lookup and the returned string are timed.
  JsonDocument doc;
  if (!doc.ParseW(Document(0).wide)) state.SkipWithError("parse failed");
  std::string expected = "59.90";
  for (auto _ : state) {
    std::string price = doc.GetText("stock.jdPrice.p");
    benchmark::DoNotOptimize(price);
  }
  // Checked after the loop to keep the comparison out of the time.
  if (doc.GetText("stock.jdPrice.p") != expected) state.SkipWithError("wrong value");
}
// No argument is needed, as this benchmark always reads Document(0) and does not call Label.
BENCHMARK(BM_GetTextThreeSteps);

}  // namespace
}  // namespace veltrane

// The macro defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
