#include <benchmark/benchmark.h>

#include <string>

#include "text/ResponseDecoding.h"

namespace veltrane {
namespace {

// A JSONP stock answer of about 4 KB whose Chinese texts arrive as \u
// escapes, as the JD stock service sends them.
std::string StockAnswer() {
  const std::string entry =
      "{\"skuId\":100012043978,\"StockState\":33,\"StockStateName\":\"\\u73b0\\u8d27\","
      "\"area\":{\"provinceName\":\"\\u5317\\u4eac\",\"cityName\":\"\\u671d\\u9633\\u533a\"},"
      "\"vendor\":\"\\u4eac\\u4e1c\\u81ea\\u8425\",\"promiseResult\":\"\\u4e0b\\u5355\\u540e"
      "\\u7acb\\u5373\\u53d1\\u8d27\",\"url\":\"https:\\/\\/item.jd.com\\/1.html\"},";
  std::string answer = "jQuery3417765({\"stock\":[";
  while (answer.size() + entry.size() < 4096 - 3) answer += entry;
  answer += "{}]})";
  return answer;
}

void BM_DecodeUnicodeEscapes4K(benchmark::State& state) {
  const std::string answer = StockAnswer();
  for (auto _ : state) {
    std::string decoded = DecodeUnicodeEscapes(answer);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
  state.counters["input_bytes"] = static_cast<double>(answer.size());
}
BENCHMARK(BM_DecodeUnicodeEscapes4K);

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
