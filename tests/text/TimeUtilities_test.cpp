/*
 * Checks time formatting, timestamps, the replaceable clock and Delay against fixed expected
 * values. The zone-dependent tests share a fixture that pins TZ before each test and restores it
 * afterwards, so the expected texts hold on a machine in any zone. Most tests walk a table of
 * cases and name the running case through SCOPED_TRACE. The Delay tests need no zone and use a
 * CountingPump to see on which thread messages are dispatched.
 */
#include "text/TimeUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "concurrency/MessagePump.h"

namespace veltrane {
namespace {

// 2020-02-05 14:04:03 UTC, which is 09:04:03 in UTC-5.
constexpr long long kSampleSeconds = 1580911443;

// Builds an instant from whole seconds plus milliseconds: At(1580911443, 7) is 1580911443007 ms
// after the epoch.
DateTime At(long long seconds, long long ms = 0) {
  return DateTime{std::chrono::milliseconds{seconds * 1000 + ms}};
}

// Pins the zone to UTC-5 (no daylight saving, no tzdata needed): any
// shortcut that takes the local clock for UTC+8 shows up as a 13-hour shift.
class TimeUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    // Remembers whether TZ existed at all, so that TearDown can tell an unset variable from an
    // empty one.
    hadTz_ = old != nullptr;
    // The text is copied before setenv runs, because the pointer from getenv may no longer be
    // valid after the environment changes.
    if (hadTz_) oldTz_ = old;
    // POSIX counts the offset westwards, so a positive 5 means five hours behind UTC; the part in
    // angle brackets is only the zone's name.
    setenv("TZ", "<-05>5", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", oldTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library keeps the zone it read last, so the restored variable needs another tzset to
    // take effect.
    tzset();
  }

 private:
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(TimeUtilities, TimeToText) {
  struct Case {
    const char* name;
    std::string dateSeparator, timeSeparator;
    int format;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"clock time", "-", ":", 1, "09:04:03"},
      {"date", "-", ":", 2, "2020-02-05"},
      {"date and time", "/", ".", 3, "2020/02/05 09.04.03"},
      {"nothing between", "-", ":", 4, "2020-02-0509:04:03"},
      {"unknown format", "-", ":", 5, ""},
      {"format 0", "-", ":", 0, ""},
      {"empty separators", "", "", 3, "20200205 090403"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra 999 ms must not show: the seconds are cut, not rounded up to 04.
    EXPECT_EQ(TimeToText(At(kSampleSeconds, 999), c.dateSeparator, c.timeSeparator, c.format),
              c.expected);
  }
  EXPECT_EQ(TimeToText(At(kSampleSeconds)), "09:04:03");
  // Second 0 is midnight UTC on 1 January 1970, so five hours earlier the local date, month and
  // year are all the previous ones.
  EXPECT_EQ(TimeToText(At(0), "-", ":", 3), "1969-12-31 19:00:00");
}

TEST_F(TimeUtilities, UnixTimestampTextIsTrueUnixTime) {
  // Both readings are floored to milliseconds because the text has no finer part; an unfloored
  // lower bound could lie above a correct value from the same millisecond.
  auto before = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  std::string ms = UnixTimestampText();
  std::string seconds = UnixTimestampText(true);
  auto after = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  // Present-day Unix time has 10 digits in seconds and 13 in milliseconds.
  ASSERT_EQ(ms.size(), 13u);
  ASSERT_EQ(seconds.size(), 10u);
  long long value = std::stoll(ms);
  EXPECT_GE(value, before.time_since_epoch().count());
  EXPECT_LE(value, after.time_since_epoch().count());
  long long secondsValue = std::stoll(seconds);
  EXPECT_GE(secondsValue, before.time_since_epoch().count() / 1000);
  EXPECT_LE(secondsValue, after.time_since_epoch().count() / 1000);
  // std::stoll would also take a leading sign or space, so each character is checked separately.
  for (char c : ms) EXPECT_TRUE(c >= '0' && c <= '9') << ms;
}

TEST_F(TimeUtilities, ATestClockHoldsNowAndTheTimestampUntilReleased) {
  SetClockForTesting(At(kSampleSeconds, 7));
  EXPECT_EQ(Now(), At(kSampleSeconds, 7));
  // The 7 ms must come out as 007; without the padding the number would be shorter and mean
  // another time.
  EXPECT_EQ(UnixTimestampText(), "1580911443007");
  EXPECT_EQ(UnixTimestampText(true), "1580911443");
  EXPECT_EQ(TimeToText(Now()), "09:04:03");
  // The pinned clock outlives this test unless it is released here. The checks above are EXPECT,
  // not ASSERT, so a failure among them still reaches this line.
  SetClockForTesting(std::nullopt);
  // The real clock is read first, so the difference is normally zero or slightly negative; a clock
  // still held in 2020 would make it years.
  const auto real = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  EXPECT_LE(real - Now(), std::chrono::seconds(1));
  EXPECT_NE(UnixTimestampText().substr(0, 4), "1580");
}

TEST_F(TimeUtilities, TimestampToLocalText) {
  struct Case {
    const char* name;
    std::string timestamp;
    std::string expected;
  };
  // Ten-character texts count as seconds and give a padded date with two spaces; other lengths
  // count as milliseconds and give an unpadded date with one. "12345abcde" has ten characters, so
  // its leading 12345 is seconds: 03:25:45 UTC, or 22:25:45 the day before. "0x10" is 16 ms, which
  // still shows second 0.
  const std::vector<Case> cases = {
      {"seconds", "1580911443", "2020-02-05  09:04:03"},
      {"milliseconds", "1580911443000", "2020-2-5 09:04:03"},
      {"milliseconds round down", "1580911443999", "2020-2-5 09:04:03"},
      {"no number", "abc", ""},
      {"ten characters of no number count as 0", "abcdefghij", "1969-12-31  19:00:00"},
      {"ten characters with a leading number", "12345abcde", "1969-12-31  22:25:45"},
      {"spaces around milliseconds", " 1580911443000 ", "2020-2-5 09:04:03"},
      {"exponent", "1.580911443e12", "2020-2-5 09:04:03"},
      {"hex", "0x10", "1969-12-31 19:00:00"},
      {"empty text is 0", "", "1969-12-31 19:00:00"},
      {"past the Date range", "9000000000000000", ""},
      {"infinity", "Infinity", ""},
      {"trailing junk", "1580911443000x", ""},
      {"nan spelled as strtod takes it", "nan", ""},
      {"12 digits", "158091144300", "1975-1-4 13:12:24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TimestampToLocalText(c.timestamp), c.expected);
  }
}

TEST_F(TimeUtilities, FormatDateTime) {
  struct Case {
    const char* name;
    long long seconds;
    std::string date, time;
    bool force24;
    std::string expected;
  };
  const long long evening = kSampleSeconds + 12 * 3600;  // 21:04:03 local
  // The pictures for date and time are joined by a space, so the trailing space in "yyyy-MM-dd "
  // makes two. A part left out leaves no stray space behind, and neither does a dropped marker.
  const std::vector<Case> cases = {
      {"date and time", kSampleSeconds, "yyyy-MM-dd ", "HH:mm:ss", false, "2020-02-05  09:04:03"},
      {"short date picture leaves the date out", kSampleSeconds, "dd", "HH:mm", false, "09:04"},
      {"short time picture leaves the time out", kSampleSeconds, "d/M/yy", "ss", false, "5/2/20"},
      {"12-hour with marker", evening, "", "hh:mm tt", false, "09:04 PM"},
      {"one-letter marker", evening, "", "h:mm t", false, "9:04 P"},
      {"forced 24-hour drops the marker", evening, "", "hh:mm tt", true, "21:04"},
      {"names", kSampleSeconds, "ddd dddd MMM MMMM", "", false, "Wed Wednesday Feb February"},
      {"quoted text", kSampleSeconds, "'day' d 'o''clock'", "", false, "day 5 o'clock"},
      {"year forms", kSampleSeconds, "y yy yyyy", "", false, "20 20 2020"},
      {"unclosed quote", kSampleSeconds, "d 'x", "", false, "5 x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatDateTime(At(c.seconds), c.date, c.time, c.force24), c.expected);
  }
  EXPECT_EQ(LocaleUses24Hour(), 1) << "the C locale writes %H:%M:%S";
}

TEST(Delay, Milliseconds) {
  struct Case {
    const char* name;
    std::int64_t amount, unit, expected;
  };
  // Units 0 to 3 select milliseconds, seconds, minutes and hours; a larger unit is itself the step
  // in milliseconds, so 5 steps of 250 give 1250. Negative input gives 0, and the huge case ends
  // at a cap instead of overflowing.
  const std::vector<Case> cases = {
      {"zero", 0, 0, 0},
      {"milliseconds", 10, 0, 10},
      {"seconds", 2, 1, 2000},
      {"minutes", 3, 2, 180000},
      {"hours", 1, 3, 3600000},
      {"custom step", 5, 250, 1250},
      {"negative amount", -5, 0, 0},
      {"negative step", 5, -250, 0},
      {"huge", INT64_MAX, 3, 1000000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DelayMilliseconds(c.amount, c.unit), c.expected);
  }
}

// Declares one thread the window's thread and counts the dispatches made on
// it, and any made elsewhere.
class CountingPump : public MessagePump {
 public:
  explicit CountingPump(std::thread::id windowThread) : windowThread_(windowThread) {}
  [[nodiscard]] bool IsWindowThread() const override {
    return std::this_thread::get_id() == windowThread_;
  }
  void DispatchPending() override { (IsWindowThread() ? onWindowThread : elsewhere).fetch_add(1); }
  std::atomic<int> onWindowThread{0};
  std::atomic<int> elsewhere{0};

 private:
  std::thread::id windowThread_;
};

TEST(Delay, PumpsOnTheWindowThreadOnly) {
  CountingPump pump(std::this_thread::get_id());

  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Delay(60, 0, &pump));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  // Slices of 10 ms would give about six dispatches in 60 ms; asking for three leaves room for
  // late wake-ups on a busy machine.
  EXPECT_GE(pump.onWindowThread.load(), 3) << "slices of at most 10 ms keep the window live";

  // The worker's wait must leave this count as it is, and must not raise the other counter either.
  int before = pump.onWindowThread.load();
  std::thread worker([&pump] {
    auto workerStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(Delay(30, 0, &pump));
    EXPECT_GE(std::chrono::steady_clock::now() - workerStart, std::chrono::milliseconds(30));
  });
  // Joining first means the worker has finished with the pump before its counters are compared.
  worker.join();
  EXPECT_EQ(pump.onWindowThread.load(), before);
  EXPECT_EQ(pump.elsewhere.load(), 0);

  EXPECT_TRUE(Delay(0, 0, &pump));
  EXPECT_TRUE(Delay(-5, 0, &pump));
  EXPECT_EQ(pump.onWindowThread.load(), before) << "a zero wait returns at once";
}

TEST(Delay, WaitsWithoutAPump) {
  auto start = std::chrono::steady_clock::now();
  // One step of a custom 20 ms unit, with the pump argument left out.
  EXPECT_TRUE(Delay(1, 20));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace veltrane
