#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "concurrency/MessagePump.h"

namespace veltrane {

// Clock and timestamp routines. All of them read and write local time as the
// C library sees it (TZ, localtime_r), and all timestamps are true Unix time:
// seconds or milliseconds since 1970-01-01 00:00:00 UTC, whatever the zone.
// Every routine is stateless and may be called from any thread; only Delay
// touches the window system, and only on the window's thread.

// A date-time value: a point on the system clock, to the millisecond.
using DateTime = std::chrono::sys_time<std::chrono::milliseconds>;

// The current time: the system clock, unless a test has set the clock.
[[nodiscard]] DateTime Now();

// Holds the clock that Now and UnixTimestampText read at `value` until it is
// set again; nullopt gives the system clock back. For tests of rules that
// depend on the time of day (a sale's start, once-a-minute notices); waits
// and time-outs keep the real time. Any thread.
void SetClockForTesting(std::optional<DateTime> value);

// `value` in local time as text. Formats: 1 hour, minute, second
// ("09:04:03"); 2 year, month, day ("2020-02-05"); 3 date, one space, time;
// 4 date and time with nothing between; any other format gives empty text.
// Month, day, hour (00-23), minute and second have two digits; the year is
// written in full. The separators go between the date parts and between the
// time parts. Empty text also when the value has no local time.
[[nodiscard]] std::string TimeToText(DateTime value, std::string_view dateSeparator = "-",
                                     std::string_view timeSeparator = ":", int format = 1);

// Milliseconds that Delay waits: `amount` steps of `unit` (0 = 1 ms,
// 1 = 1 s, 2 = 1 min, 3 = 1 h, any other value that many ms), truncated and
// kept within 0 .. about 31 years. Zero or negative gives 0.
[[nodiscard]] std::int64_t DelayMilliseconds(std::int64_t amount, std::int64_t unit = 0);

// Waits DelayMilliseconds(amount, unit) and returns true. On the window's
// thread of `pump` it keeps dispatching that thread's messages in slices of
// at most 10 ms, so the window stays live; on any other thread, and without
// a pump, it is one plain timed sleep. Never spins. A wait of 0 returns at
// once without dispatching.
bool Delay(std::int64_t amount, std::int64_t unit = 0, MessagePump* pump = nullptr);

// The current Unix time as text: 13 digits of milliseconds (the last three
// are the milliseconds of the current second, with leading zeros), or with
// `secondsOnly` the 10 digits of the seconds.
[[nodiscard]] std::string UnixTimestampText(bool secondsOnly = false);

// A Unix timestamp from a shop's answer as local date-time text.
// Exactly 10 characters: seconds (a text with no leading number counts as
// 0), rendered as FormatDateTime(value, "yyyy-MM-dd ", "HH:mm:ss") in a
// 24-hour locale, "hh:mm:ss" in a 12-hour one (no AM/PM marker), so date and
// time stand two spaces apart: "2020-02-05  14:05:00".
// Any other length: milliseconds, read the way JavaScript's Number() reads
// a text (blank counts as 0; "0x" hex, exponents and surrounding spaces are
// accepted), rendered as year-month-day without leading zeros, one space,
// and the 24-hour time: "2020-2-5 14:05:00". A text that is no number, or a
// time past the JavaScript Date range (8.64e15 ms), gives empty text.
[[nodiscard]] std::string TimestampToLocalText(std::string_view timestamp);

// `value` formatted with Windows-style pictures, joined by one space and
// trimmed at both ends. A date picture of fewer than 3 characters leaves the
// date out; likewise a time picture leaves the time out.
//   date picture: d dd (day), ddd dddd (day name, short and long), M MM
//                 (month), MMM MMMM (month name), y (year in the century,
//                 no leading zero), yy (two digits), yyy and longer (full
//                 year); gg (era) gives nothing.
//   time picture: h hh (12-hour), H HH (24-hour), m mm, s ss, t tt (AM/PM
//                 marker, first letter or whole).
// Text between single quotes is copied ('' is one quote); any other
// character stands for itself. With `force24Hour`, h and hh give the 24-hour
// hour and the markers are left out. Names and markers come from the
// current C locale's LC_TIME. Empty text when the value has no local time.
[[nodiscard]] std::string FormatDateTime(DateTime value, std::string_view datePicture,
                                         std::string_view timePicture, bool force24Hour = false);

// 1 when the current locale writes times on a 24-hour clock, 0 when on a
// 12-hour clock (its time format uses %I, %l or %r).
[[nodiscard]] int LocaleUses24Hour();

}  // namespace veltrane
