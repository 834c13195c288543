// Eight threads write log lines as fast as they can while the window's
// thread draws them. What the window draws is counted as it is drawn (the
// canvas keeps only the newest lines): every line arrives, none twice, and
// each writer's lines in the order written. VELTRANE_STRESS_LOG_LINES sets
// the number of lines in all (default 100000; the long run uses 1000000).

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../monitor/MonitorFixture.h"
#include "StressCount.h"
#include "monitor/EventLog.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWriters = 8;

// What the window's thread drew, checked line by line as it is drawn.
struct DrawnLines {
  std::mutex mutex;
  std::vector<long> nextOfWriter = std::vector<long>(kWriters, 0);
  long drawn = 0;
  long outOfOrder = 0;  // a line other than its writer's next one: lost, twice or swapped
  long foreign = 0;     // a line no writer wrote, or a torn one

  void Draw(const std::string& line) {
    static const std::string kColon = SysText("：");
    std::lock_guard lock(mutex);
    ++drawn;
    // "HH:MM:SS：w<writer> <sequence>"
    const std::size_t colon = line.find(kColon);
    int writer = -1;
    long sequence = -1;
    if (colon == 8 && line.compare(colon + kColon.size(), 1, "w") == 0) {
      const char* at = line.data() + colon + kColon.size() + 1;
      const char* end = line.data() + line.size();
      auto [afterWriter, e1] = std::from_chars(at, end, writer);
      if (e1 == std::errc() && afterWriter < end && *afterWriter == ' ') {
        auto [afterSequence, e2] = std::from_chars(afterWriter + 1, end, sequence);
        if (e2 != std::errc() || afterSequence != end) sequence = -1;
      }
    }
    if (writer < 0 || writer >= kWriters || sequence < 0) {
      ++foreign;
      return;
    }
    if (sequence != nextOfWriter[writer]) ++outOfOrder;
    nextOfWriter[writer] = sequence + 1;
  }
  long Drawn() {
    std::lock_guard lock(mutex);
    return drawn;
  }
};

struct LogCounter {
  std::shared_ptr<DrawnLines> lines = std::make_shared<DrawnLines>();
  HeadlessWindowSystem::CanvasPrinter Printer() const {
    return [lines = lines](const std::string& line) { lines->Draw(line); };
  }
};

class LogStress : public LogCounter, public testing::MonitorFixture {
 public:
  LogStress() : MonitorFixture({}, {&testing::RecordJd, &testing::RecordTmall}, Printer()) {}
};

TEST_F(LogStress, EightWritersLoseNothingDuplicateNothingAndKeepTheirOrder) {
  const long total = testing::StressCount("VELTRANE_STRESS_LOG_LINES", 100000);
  const long each = total / kWriters;
  const auto began = Clock::now();
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([this, w, each] {
      const std::string head = "w" + std::to_string(w) + " ";
      for (long i = 0; i < each; ++i) WriteLog(Session(), head + std::to_string(i));
    });
  }
  for (std::thread& t : writers) t.join();
  const auto written = Clock::now();

  const long expected = each * kWriters;
  const auto until = Clock::now() + std::chrono::seconds(300);
  while (lines->Drawn() < expected && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(window.WaitIdle(std::chrono::seconds(60)));
  const auto drained = Clock::now();

  std::lock_guard lock(lines->mutex);
  EXPECT_EQ(lines->drawn, expected);
  EXPECT_EQ(lines->outOfOrder, 0);
  EXPECT_EQ(lines->foreign, 0);
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(lines->nextOfWriter[w], each) << "writer " << w;
  EXPECT_EQ(Session().logQueue.Count(), 0);
  std::printf("%ld lines from %d writers: written in %.2f s, all drawn after %.2f s\n", expected,
              kWriters, std::chrono::duration<double>(written - began).count(),
              std::chrono::duration<double>(drained - began).count());
}

}  // namespace
}  // namespace veltrane
