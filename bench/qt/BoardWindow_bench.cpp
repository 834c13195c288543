// What the item board costs the window's thread: 1,000 watched items (500
// JD, 500 Tmall) and a feeder thread that records about 100 check results a
// second into the board, as the probes do when their checks end, each
// result changing its row (state, price, stock, last check). The window's
// event loop runs for 10 s after 1 s of warm-up, in three set-ups:
//   board=0  the window at its classic size: the board is hidden
//   board=1  the window enlarged to 1200 x 900: the board shows about 20 rows
//   board=2  as 1, the table sorted by 上次检查, so every change moves a row
// The board's cost is the difference between 1 (or 2) and 0; the goal is
// under 5 % of one core.
//
//   QT_QPA_PLATFORM=offscreen bench_BoardWindow_bench
//
// Counters: window_cpu_pct (CPU time of the window's thread over the
// measured time, in % of one core), refreshes_per_s (times the table took
// the board's rows), repaints_per_s (paint events of the table),
// checks_per_s (results fed).

#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/qt/QtWindowSystem.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

constexpr int kItemsPerShop = 500;
constexpr auto kCheckEvery = std::chrono::milliseconds(10);  // 100 a second
constexpr auto kWarmUp = std::chrono::seconds(1);
constexpr auto kMeasured = std::chrono::seconds(10);

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::vector<std::string> Ids(long first) {
  std::vector<std::string> ids;
  for (long i = 0; i < kItemsPerShop; ++i) ids.push_back(std::to_string(first + i));
  return ids;
}

std::vector<std::string> Links(const std::vector<std::string>& ids, const std::string& before,
                               const std::string& after) {
  std::vector<std::string> links;
  for (const std::string& id : ids) links.push_back(before + id + after);
  return links;
}

// The result of check `check`, a different one each time an item comes
// round, as a run that watches restocks and failures sees them.
CheckResult ResultOf(std::uint64_t check) {
  using Kind = CheckResult::Kind;
  static const Kind kKinds[] = {Kind::kNotBuyable, Kind::kBuyable,      Kind::kNotBuyable,
                                Kind::kOffShelf,   Kind::kSaleSoon,     Kind::kItemFailed,
                                Kind::kNotBuyable, Kind::kServiceFailed};
  const Kind kind = kKinds[(check / (2 * kItemsPerShop)) % std::size(kKinds)];
  CheckResult result = CheckResult::Of(kind, kind == Kind::kServiceFailed ? "HTTP 503" : "");
  result.check = check;
  // A name as long as a shop's usual one.
  result.name = SysText("演示商品 华为 Mate 60 Pro 12GB+512GB 雅川青 卫星通话 第") +
                std::to_string(check % (2 * kItemsPerShop)) + SysText(" 件");
  result.price = std::to_string(100 + check % 900) + ".00";
  result.stock = kind == Kind::kBuyable ? SysText("有货") : SysText("无货");
  result.saleStartMs = 1'700'000'000'000;
  return result;
}

// Feeds the board at a steady 100 results a second until stopped.
class Feeder {
 public:
  explicit Feeder(ItemBoard& board) : thread_([this, &board] { Run(board); }) {}
  ~Feeder() {
    stop_ = true;
    thread_.join();
  }
  [[nodiscard]] std::uint64_t Fed() const { return fed_.load(); }

 private:
  void Run(ItemBoard& board) {
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      const std::uint64_t check = fed_ + 1;
      const int index = static_cast<int>((check - 1) % (2 * kItemsPerShop));
      const Shop shop = index < kItemsPerShop ? Shop::kJd : Shop::kTmall;
      board.Record(shop, index % kItemsPerShop + 1, ResultOf(check), Now());
      fed_ = check;
      next += kCheckEvery;
      std::this_thread::sleep_until(next);
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> fed_{0};
  std::thread thread_;
};

// Runs the window's event loop for `duration`. (A loop of its own: the
// application's quit would close the window.)
void RunLoop(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

void BM_BoardWindow(benchmark::State& state) {
  const int setUp = static_cast<int>(state.range(0));
  WindowModel model;
  QtWindowSystem system(model);
  ItemBoard board;
  const std::vector<std::string> jd = Ids(100'000'000'000);
  const std::vector<std::string> tmall = Ids(600'000'000'000);
  board.Watch(jd, tmall, Links(jd, "https://item.jd.com/", ".html"),
              Links(tmall, "https://detail.tmall.com/item.htm?id=", ""));
  system.SetBoard(&board);
  system.CreateWindow();
  MainWindow& window = *system.Window();
  if (setUp > 0) window.resize(1200, 900);
  if (setUp == 2) window.Board().sortByColumn(BoardModel::kLastCheckColumn, Qt::DescendingOrder);
  double cpuPct = 0, refreshes = 0, repaints = 0, checks = 0;
  for (auto _ : state) {
    Feeder feeder(board);
    RunLoop(kWarmUp);
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = ThreadCpuSeconds();
    const std::uint64_t refreshesBegin = window.Board().Refreshes();
    const std::uint64_t paintsBegin = window.Board().Paints();
    const std::uint64_t fedBegin = feeder.Fed();
    RunLoop(kMeasured);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    cpuPct = (ThreadCpuSeconds() - cpuBegin) / seconds * 100;
    refreshes = static_cast<double>(window.Board().Refreshes() - refreshesBegin) / seconds;
    repaints = static_cast<double>(window.Board().Paints() - paintsBegin) / seconds;
    checks = static_cast<double>(feeder.Fed() - fedBegin) / seconds;
  }
  if (window.Board().isVisible() != (setUp > 0)) state.SkipWithError("the board is not as set up");
  state.counters["window_cpu_pct"] = cpuPct;
  state.counters["refreshes_per_s"] = refreshes;
  state.counters["repaints_per_s"] = repaints;
  state.counters["checks_per_s"] = checks;
  system.SetBoard(nullptr);
}
BENCHMARK(BM_BoardWindow)
    ->ArgName("board")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
  // No display: draw offscreen, as scripts/bench asks anyway.
  const char* display = std::getenv("DISPLAY");
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && (display == nullptr || *display == '\0'))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
