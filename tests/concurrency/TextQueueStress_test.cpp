#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/TextQueue.h"

#if defined(__SANITIZE_THREAD__)
#define VELTRANE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELTRANE_TSAN 1
#endif
#endif

namespace veltrane {
namespace {

#ifdef VELTRANE_TSAN
constexpr int kLinesPerWriter = 10000;  // ThreadSanitizer runs many times slower
#else
constexpr int kLinesPerWriter = 100000;
#endif
constexpr int kWriters = 8;

// "writer W line N": both numbers come back out of the popped text.
std::string LineOf(int writer, int number) {
  return "writer " + std::to_string(writer) + " line " + std::to_string(number);
}

bool ParseLine(const std::string& line, int& writer, int& number) {
  const char* end = line.data() + line.size();
  constexpr std::string_view kWriter = "writer ";
  constexpr std::string_view kLine = " line ";
  if (line.compare(0, kWriter.size(), kWriter) != 0) return false;
  auto [afterWriter, error] = std::from_chars(line.data() + kWriter.size(), end, writer);
  if (error != std::errc() ||
      std::string_view(afterWriter, end - afterWriter).substr(0, 6) != kLine)
    return false;
  auto [afterNumber, numberError] = std::from_chars(afterWriter + kLine.size(), end, number);
  return numberError == std::errc() && afterNumber == end;
}

// The log's traffic at its worst: many writers each taking the lock around a
// push, one reader taking it around a pop. Every line must arrive once, whole,
// and each writer's lines in the order that writer pushed them, while the
// buffer grows and compacts underneath.
TEST(TextQueueStress, ManyWritersOneReaderLoseAndReorderNothing) {
  TextQueue queue;
  std::atomic<int> refusedPushes{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&queue, &refusedPushes, w] {
      for (int n = 0; n < kLinesPerWriter; ++n) {
        const std::string line = LineOf(w, n);
        queue.Lock();
        const bool pushed = queue.PushText(line);
        queue.Unlock();
        if (!pushed) refusedPushes.fetch_add(1);
      }
    });
  }

  std::vector<int> nextNumber(kWriters, 0);
  int received = 0;
  int malformed = 0;
  int outOfOrder = 0;
  std::string line;
  constexpr int kTotal = kWriters * kLinesPerWriter;
  while (received < kTotal && refusedPushes.load() == 0) {
    queue.Lock();
    const bool popped = queue.PopText(line);
    queue.Unlock();
    if (!popped) {
      (void)queue.Count();  // the unlocked read races with the writers by design
      std::this_thread::yield();
      continue;
    }
    ++received;
    int writer = -1;
    int number = -1;
    if (!ParseLine(line, writer, number) || writer < 0 || writer >= kWriters) {
      ++malformed;
      continue;
    }
    if (number != nextNumber[writer]) ++outOfOrder;
    nextNumber[writer] = number + 1;
  }
  for (auto& writer : writers) writer.join();

  EXPECT_EQ(refusedPushes.load(), 0);
  EXPECT_EQ(received, kTotal);
  EXPECT_EQ(malformed, 0);
  EXPECT_EQ(outOfOrder, 0);
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(nextNumber[w], kLinesPerWriter) << "writer " << w;
  EXPECT_FALSE(queue.PopText(line));
  EXPECT_EQ(queue.Count(), 0);
}

}  // namespace
}  // namespace veltrane
