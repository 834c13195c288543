#include <benchmark/benchmark.h>

#include <string>

#include "text/ScriptEngine.h"

namespace veltrane {
namespace {

// About 4 KB of function definitions, the size of the JSON helper script
// that every JSON value store hands its new engine.
std::string Script() {
  std::string script = "function get__count(c){var i=-2;for(v in c)i++;return i}\n";
  for (int n = 0; script.size() < 4096 - 160; ++n) {
    std::string k = std::to_string(n);
    script += "function quote" + k +
              "(s){var out='';for(var i=0;i<s.length;i++){var c=s.charAt(i);"
              "out+=(c=='\\''||c=='\\\\')?'\\\\'+c:c;}return '\\''+out+'\\'';}\n";
  }
  return script;
}

void BM_EngineCreateAddCodeDestroy(benchmark::State& state) {
  const std::string script = Script();
  for (auto _ : state) {
    ScriptEngine engine;
    bool ok = engine.AddCode(script);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["script_bytes"] = static_cast<double>(script.size());
}
BENCHMARK(BM_EngineCreateAddCodeDestroy);

void BM_EngineCreateDestroy(benchmark::State& state) {
  for (auto _ : state) {
    ScriptEngine engine;
    benchmark::DoNotOptimize(engine.IsOpen());
  }
}
BENCHMARK(BM_EngineCreateDestroy);

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
