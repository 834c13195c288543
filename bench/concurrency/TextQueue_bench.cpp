// The log's traffic in bulk: 4 writer threads push 1,000,000 lines in all,
// each push under the queue's lock as the log does it, while one reader pops
// them one at a time and reads each byte. Compared with the obvious
// alternative, a std::mutex over a std::deque<std::string>.
//
// Arguments: the line length (14 is "HH:MM:SS：无货", the log's most common
// line) and a bound on the lines in flight. With no bound (0) the writers
// flood: on two cores the reader gets a fifth of the time and most of the
// million lines pile up in the queue. With a bound of 1000 the writers wait
// for the reader, as when the window's thread keeps up with the log.
//
//   bench_TextQueue_bench --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "concurrency/TextQueue.h"

namespace veltrane {
namespace {

constexpr int kWriters = 4;
constexpr int kLines = 1'000'000;
constexpr int kDistinctLines = 64;

class TextQueueChannel {
 public:
  void Push(std::string_view line) {
    queue_.Lock();
    (void)queue_.PushText(line);
    queue_.Unlock();
  }
  bool Pop(std::string& line) {
    queue_.Lock();
    const bool popped = queue_.PopText(line);
    queue_.Unlock();
    return popped;
  }

 private:
  TextQueue queue_;
};

// The baseline done well: the copy is made before the lock, so the lock covers
// only the deque's own work.
class DequeChannel {
 public:
  void Push(std::string_view line) {
    std::string copy(line);
    std::lock_guard guard(mutex_);
    lines_.push_back(std::move(copy));
  }
  bool Pop(std::string& line) {
    std::lock_guard guard(mutex_);
    if (lines_.empty()) return false;
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> lines_;
};

// Lines shaped like the log's: "HH:MM:SS：" (GBK colon) and a message, padded
// with item-id digits to the length asked for.
std::vector<std::string> MakeLines(int writer, std::size_t length) {
  std::vector<std::string> lines;
  for (int k = 0; k < kDistinctLines; ++k) {
    std::string line = "09:05:" + std::to_string(10 + k % 50) + "\xA3\xBA";
    line += "\xCE\xDE\xBB\xF5";  // "无货"
    while (line.size() < length) line += static_cast<char>('0' + (writer + k + line.size()) % 10);
    line.resize(length);
    lines.push_back(std::move(line));
  }
  return lines;
}

template <typename Channel>
void MoveLines(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const int bound = static_cast<int>(state.range(1));
  std::vector<std::vector<std::string>> lines;
  for (int w = 0; w < kWriters; ++w) lines.push_back(MakeLines(w, length));
  // One channel for the whole run, as the process keeps one log queue: memory
  // it kept from the last round is used again.
  Channel channel;
  std::size_t bytes = 0;
  unsigned checksum = 0;
  for (auto _ : state) {
    std::atomic<int> inFlight{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&channel, &inFlight, bound, &mine = lines[w]] {
        for (int n = 0; n < kLines / kWriters; ++n) {
          while (bound > 0 && inFlight.load(std::memory_order_relaxed) >= bound)
            std::this_thread::yield();
          channel.Push(mine[n % kDistinctLines]);
          inFlight.fetch_add(1, std::memory_order_relaxed);
        }
      });
    }
    std::string line;
    for (int received = 0; received < kLines;) {
      if (channel.Pop(line)) {
        // The log draws every line it takes, so the reader reads each byte.
        for (char c : line) checksum += static_cast<unsigned char>(c);
        bytes += line.size();
        ++received;
        inFlight.fetch_sub(1, std::memory_order_relaxed);
      } else {
        std::this_thread::yield();
      }
    }
    for (auto& writer : writers) writer.join();
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kLines);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

BENCHMARK_TEMPLATE(MoveLines, TextQueueChannel)
    ->Args({14, 0})
    ->Args({48, 0})
    ->Args({14, 1000})
    ->Args({48, 1000})
    ->ArgNames({"bytes", "inflight"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_TEMPLATE(MoveLines, DequeChannel)
    ->Args({14, 0})
    ->Args({48, 0})
    ->Args({14, 1000})
    ->Args({48, 1000})
    ->ArgNames({"bytes", "inflight"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace veltrane

BENCHMARK_MAIN();
