// What a shop that answers to hurt can cost the program: CPU per answer
// built to collide in the JSON key table and in the script engine's string
// table, and the memory of the real program with 16 workers when every
// answer is as large as its limit lets through.
//
//   bench_HostileShop_bench
//
// BM_JsonKeys/colliding|ordinary/N: one JsonDocument parse of an object of
// N keys; the colliding keys all shared one chain under the fixed key hash
// the parser had before (goal: colliding within 2x of ordinary).
// BM_TmallData/N: one ScriptJson parse of N bytes of item data made of
// strings the engine's string table cannot tell apart by hash, the worst
// case found (goal: under 1 s of CPU at the largest size the Tmall probe
// hands to the engine).
// BM_ProgramUnderAmplification: the program, `--headless --threads 16
// --interval 0`, for 20 s against a shop whose item pages are 4 MiB, JSON
// answers 1 MiB and Tmall item data just under what the probe takes; hwm_mb
// is its peak resident memory (goal: under 200 MB).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "json/JsonDocument.h"
#include "json/ScriptJson.h"
#include "probes/TmallProbe.h"
#include "shopsim/ShopSimulator.h"
#include "testing/ChildProcess.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// N keys of 18 characters, each U+001F or U+0100 (which weighed the same in
// the fixed hash), or ordinary keys of the same length; no two alike.
std::u16string KeysDocument(int count, bool colliding) {
  std::u16string text = u"{";
  for (int n = 0; n < count; ++n) {
    std::u16string key;
    for (int bit = 0; bit < 18; ++bit)
      key += colliding ? (((n >> bit) & 1) ? u'\u0100' : u'\u001F')
                       : static_cast<char16_t>(u'a' + ((n >> bit) & 1) + 2 * (bit % 12));
    if (n) text += u',';
    text += u'"';
    text += key;
    text += u"\":";
    for (char digit : std::to_string(n)) text += static_cast<char16_t>(digit);
  }
  return text + u"}";
}

void BM_JsonKeys(benchmark::State& state, bool colliding) {
  const int count = static_cast<int>(state.range(0));
  const std::string wide = Utf16LeBytes(KeysDocument(count, colliding));
  for (auto _ : state) {
    JsonDocument doc;
    benchmark::DoNotOptimize(doc.ParseW(wide));
  }
}
BENCHMARK_CAPTURE(BM_JsonKeys, colliding, true)
    ->Arg(1 << 16)
    ->Arg(1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_JsonKeys, ordinary, false)
    ->Arg(1 << 16)
    ->Arg(1 << 18)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Item data of `size` bytes: 33-byte strings that differ only in the bytes
// the engine's string hash skips (it samples every second byte of a string
// of 32 to 63 bytes).
std::string CollidingItemData(std::size_t size) {
  constexpr std::size_t kLength = 33;
  std::string data = "{\"item\":{\"title\":\"t\"},\"a\":[";
  for (long n = 0; data.size() + kLength + 3 < size; ++n) {
    std::string s(kLength, 'A');
    long v = n;
    for (std::size_t p = 1; p < 17; p += 2) {
      s[p] = static_cast<char>('a' + v % 26);
      v /= 26;
    }
    if (n) data += ',';
    data += '"';
    data += s;
    data += '"';
  }
  return data + "]}";
}

void BM_TmallData(benchmark::State& state) {
  const std::string data = CollidingItemData(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    ScriptJson json;
    benchmark::DoNotOptimize(json.Parse(data));
  }
  state.counters["bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_TmallData)
    ->Arg(kMaxItemDataBytes / 2)
    ->Arg(kMaxItemDataBytes)
    ->Arg(2 * kMaxItemDataBytes)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

#ifdef VELTRANE_PROGRAM
constexpr int kWorkers = 16;
constexpr auto kProgramRun = std::chrono::seconds(20);

void BM_ProgramUnderAmplification(benchmark::State& state) {
  ShopSimulator shop;
  if (!shop.Start()) {
    state.SkipWithError("the shop did not start");
    return;
  }
  std::string jd, tmall;
  for (int i = 0; i < kWorkers / 2; ++i) {
    const std::string jdId = std::to_string(700 + i), tmallId = std::to_string(800 + i);
    JdItemState jdItem;
    jdItem.name = "巨大" + jdId;
    shop.SetJdItem(jdId, jdItem);
    TmallItemState tmallItem;
    tmallItem.title = std::string(kMaxItemDataBytes - 1024, 'x');
    shop.SetTmallItem(tmallId, tmallItem);
    jd += (jd.empty() ? "" : ",") + jdId;
    tmall += (tmall.empty() ? "" : ",") + tmallId;
  }
  auto pad = [&shop](const char* path, std::size_t bytes) {
    ShopFault fault;
    fault.kind = ShopFaultKind::kPaddedBody;
    fault.bodyBytes = bytes;
    shop.SetFault({path, ""}, fault);
  };
  pad("/item.htm", (4u << 20) - 1);
  pad("/api/checkChat", (1u << 20) - 1);
  pad("/stock", (1u << 20) - 1);
  for (int id = 700; id < 700 + kWorkers / 2; ++id) {
    // Built in steps: g++ 12 at -O3 takes "/" + text + ".html" for an
    // overlapping copy (a false -Wrestrict).
    std::string itemPage = "/";
    itemPage += std::to_string(id);
    itemPage += ".html";
    pad(itemPage.c_str(), (4u << 20) - 1);
  }

  char path[] = "/tmp/veltrane-bench-XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  {
    std::ofstream settings(path);
    for (const char* key : {"JdItemHost", "JdChatHost", "JdStockHost", "TmallMobileItemHost",
                            "TmallItemHost", "PushServiceHost"})
      settings << key << " = \"" << shop.BaseUrl() << "\"\n";
  }
  for (auto _ : state) {
    testing::ChildProcess program({VELTRANE_PROGRAM, "--headless", "--settings", path, "--threads",
                                   std::to_string(kWorkers), "--interval", "0", "--jd", jd,
                                   "--tmall", tmall});
    const auto until = std::chrono::steady_clock::now() + kProgramRun;
    while (std::chrono::steady_clock::now() < until)
      (void)program.Read("", std::chrono::milliseconds(200));
    const long hwmKb = program.StatusKb("VmHWM");
    (void)program.End(SIGTERM);
    state.counters["hwm_mb"] = static_cast<double>(hwmKb) / 1024;
    state.counters["requests"] = static_cast<double>(shop.RequestCount());
  }
  unlink(path);
}
BENCHMARK(BM_ProgramUnderAmplification)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
#endif

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
