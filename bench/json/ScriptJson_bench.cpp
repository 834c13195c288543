// What one Tmall check costs in ScriptJson: Parse of the page's item data,
// GetText of the title and GetObject + ToText of the start time and the
// quantity, on item data of about 5 KB and 150 KB. The parts are measured
// on their own too, so that the cost of the fresh engines can be told from
// the cost of the data.
//
//   bench_ScriptJson_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <string>

#include "json/JsonScript.h"
#include "json/ScriptJson.h"
#include "json/ScriptLiteral.h"
#include "text/Encoding.h"
#include "text/ScriptEngine.h"

namespace veltrane {
namespace {

// Item data shaped like a Tmall mobile page's: the item, the trade and
// delivery blocks, the property groups and, making up the bulk, one entry
// per SKU in skuBase and in skuCore.sku2info, grown until the text reaches
// `targetBytes` (GBK bytes).
std::string ItemData(size_t targetBytes) {
  std::string head = SysText(
      "{\"item\":{\"itemId\":\"553350127780\",\"title\":\"天猫超市 农夫山泉 饮用天然水 "
      "550ml*24瓶 整箱\",\"subtitle\":\"限时特惠 满99减10\",\"images\":["
      "\"//img.alicdn.com/imgextra/i1/725677994/O1CN01a.jpg\","
      "\"//img.alicdn.com/imgextra/i2/725677994/O1CN01b.jpg\"],\"categoryId\":\"50016422\","
      "\"rootCategoryId\":\"50016422\",\"brandValueId\":\"3246379\",\"commentCount\":\"90210\"},"
      "\"seller\":{\"shopName\":\"天猫超市\",\"shopIcon\":\"//img.alicdn.com/shop.png\","
      "\"evaluates\":[{\"title\":\"宝贝描述\",\"score\":\"4.8 \",\"level\":\"1\"},"
      "{\"title\":\"卖家服务\",\"score\":\"4.8 \",\"level\":\"1\"}]},"
      "\"trade\":{\"buyEnable\":\"true\",\"cartEnable\":\"true\",\"startTime\":1580740000000},"
      "\"delivery\":{\"from\":\"浙江杭州\",\"to\":\"北京市 东城区\",\"postage\":\"快递: 0.00 \"},"
      "\"props\":{\"groupProps\":[{\"基本信息\":[{\"品牌\":\"农夫山泉\"},{\"产地\":\"中国大陆\"},"
      "{\"包装种类\":\"瓶装\"},{\"净含量\":\"550ml\"}]}]},");
  std::string skus;
  std::string infos = SysText(
      "\"0\":{\"quantity\":12,\"price\":{\"priceMoney\":\"4590\",\"priceText\":\"45.90\","
      "\"priceTitle\":\"价格\"}}");
  for (int i = 0; head.size() + skus.size() + infos.size() < targetBytes; ++i) {
    std::string id = "38910294478" + std::to_string(10 + i);
    if (i > 0) skus += ",";
    skus += SysText("{\"propPath\":\"1627207:" + std::to_string(28320 + i) + "\",\"skuId\":\"" +
                    id + "\",\"name\":\"规格" + std::to_string(i) + " 550ml*24瓶\"}");
    infos += SysText(",\"" + id + "\":{\"quantity\":" + std::to_string(i % 50) +
                     ",\"price\":{\"priceMoney\":\"" + std::to_string(4590 + i) +
                     "\",\"priceText\":\"" + std::to_string(45 + i % 10) +
                     ".90\",\"priceTitle\":\"价格\"},\"logisticsTime\":\"48小时内发货\"}");
  }
  return head + "\"skuBase\":{\"skus\":[" + skus + "]},\"skuCore\":{\"sku2info\":{" + infos + "}}}";
}

const std::string& Data(int64_t kilobytes) {
  static const std::string small = ItemData(5 * 1024);
  static const std::string large = ItemData(150 * 1024);
  return kilobytes <= 5 ? small : large;
}

// The probe's whole use of ScriptJson for one check.
void BM_ProbeCheck(benchmark::State& state) {
  const std::string& data = Data(state.range(0));
  for (auto _ : state) {
    ScriptJson json;
    json.Parse(data);
    std::string title = json.GetText("item.title");
    std::string start = json.GetObject("trade.startTime").ToText();
    std::string quantity = json.GetObject("skuCore.sku2info['0'].quantity").ToText();
    if (title.empty() || start != "1580740000000" || quantity != "12") {
      state.SkipWithError("the item data did not read back");
      break;
    }
    benchmark::DoNotOptimize(title);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ProbeCheck)->Arg(5)->Arg(150)->Unit(benchmark::kMicrosecond);

// One bare engine: heap made and torn down.
void BM_EngineHeap(benchmark::State& state) {
  for (auto _ : state) {
    ScriptEngine engine;
    benchmark::DoNotOptimize(engine.IsOpen());
  }
}
BENCHMARK(BM_EngineHeap)->Unit(benchmark::kMicrosecond);

// One engine as ScriptJson makes it at first use (GetEngine makes it here):
// heap, JSON script as LoadJsonScript gives it, empty object.
void BM_EngineWithScript(benchmark::State& state) {
  for (auto _ : state) {
    ScriptJson json;
    benchmark::DoNotOptimize(json.GetEngine());
  }
}
BENCHMARK(BM_EngineWithScript)->Unit(benchmark::kMicrosecond);

// The same with the whole script text compiled, JSON part included.
void BM_EngineWithWholeScript(benchmark::State& state) {
  for (auto _ : state) {
    ScriptEngine engine;
    benchmark::DoNotOptimize(engine.AddCode(JsonScript()));
  }
}
BENCHMARK(BM_EngineWithWholeScript)->Unit(benchmark::kMicrosecond);

// Parse alone, with its fresh engine.
void BM_Parse(benchmark::State& state) {
  const std::string& data = Data(state.range(0));
  ScriptJson json;
  for (auto _ : state) benchmark::DoNotOptimize(json.Parse(data));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Parse)->Arg(5)->Arg(150)->Unit(benchmark::kMicrosecond);

// The parts of Parse, and what it did before: the literal that carried the
// data, the engine reading that literal, the text handed over as a string
// value (what Parse does now), and the engine's JSON.parse of the text.
void BM_DataLiteral(benchmark::State& state) {
  const std::string& data = Data(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ScriptLiteral(data));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_DataLiteral)->Arg(5)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_DataIntoEngine(benchmark::State& state) {
  const std::string code = "var text=" + ScriptLiteral(Data(state.range(0)));
  ScriptEngine engine;
  for (auto _ : state) benchmark::DoNotOptimize(engine.AddCode(code));
}
BENCHMARK(BM_DataIntoEngine)->Arg(5)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_DataAsGlobalText(benchmark::State& state) {
  const std::string& data = Data(state.range(0));
  ScriptEngine engine;
  for (auto _ : state) benchmark::DoNotOptimize(engine.SetGlobalText("text", data));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_DataAsGlobalText)->Arg(5)->Arg(150)->Unit(benchmark::kMicrosecond);

void BM_EngineJsonParse(benchmark::State& state) {
  ScriptEngine engine;
  engine.AddCode("var text=" + ScriptLiteral(Data(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(engine.Eval("var value=JSON.parse(text)"));
}
BENCHMARK(BM_EngineJsonParse)->Arg(5)->Arg(150)->Unit(benchmark::kMicrosecond);

// One GetObject + ToText on parsed data: the member's JSON text printed in
// the source's engine; ToText answers with it, so no engine is made.
void BM_GetObject(benchmark::State& state) {
  ScriptJson json;
  json.Parse(Data(5));
  for (auto _ : state) {
    benchmark::DoNotOptimize(json.GetObject("skuCore.sku2info['0'].quantity").ToText());
  }
}
BENCHMARK(BM_GetObject)->Unit(benchmark::kMicrosecond);

// The same reads as BM_ProbeCheck with one engine and the data as a
// literal: what BM_ProbeCheck costs with engines made only where needed but
// the data still compiled as code.
void BM_ProbeCheckOneEngine(benchmark::State& state) {
  const std::string& data = Data(state.range(0));
  for (auto _ : state) {
    ScriptEngine engine;
    LoadJsonScript(engine);
    std::string code = "var da=undefined;da=JSON.parse(";
    AppendScriptLiteral(code, data);
    code += ')';
    engine.AddCode(code);
    std::string title = engine.EvalText("da.item.title");
    std::string start = engine.EvalText("JSON.stringify(da.trade.startTime)");
    std::string quantity = engine.EvalText("JSON.stringify(da.skuCore.sku2info['0'].quantity)");
    if (title.empty() || start != "1580740000000" || quantity != "12") {
      state.SkipWithError("the item data did not read back");
      break;
    }
  }
}
BENCHMARK(BM_ProbeCheckOneEngine)->Arg(5)->Arg(150)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
