/*
 * Turns clock times into GBK text and numeric text back into times, and supplies the current time
 * and pauses. The formatters split a time into local calendar fields first and give empty text
 * when that fails. Picture formatting then runs through one shared scanner, which asks a date or
 * time callback what each run of letters means. Names of days, months and day halves, and the 12
 * or 24 hour choice, come from the process locale. The only state kept here is an atomic test time
 * that replaces the system clock while it is set.
 */
#include "text/TimeUtilities.h"

#include <langinfo.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <ctime>
#include <optional>
#include <thread>

#include "concurrency/MessagePump.h"
#include "text/Encoding.h"
#include "text/TextHelpers.h"

namespace veltrane {
namespace {

using std::chrono::milliseconds;

// Short enough that the window never looks frozen while its thread waits.
constexpr milliseconds kPumpSlice{10};
// About 31 years: far past any pause a user sets, far from overflow.
constexpr double kLongestDelayMs = 1e12;
// The largest time a JavaScript Date holds.
constexpr double kDateRangeMs = 8.64e15;

// Floors to whole seconds instead of truncating, so a time before 1970 stays in its own second: -1
// ms becomes second -1, not 0. The result is empty when localtime_r cannot represent the year, and
// callers must check for that.
std::optional<std::tm> LocalTime(DateTime value) {
  auto seconds = std::chrono::floor<std::chrono::seconds>(value).time_since_epoch().count();
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  return local;
}

std::string TwoDigits(int value) {
  std::string out = std::to_string(value);
  return out.size() < 2 ? "0" + out : out;
}

// The locale's text is taken as UTF-8 and converted, so that it can be joined to the GBK pictures
// and separators.
std::string LocaleText(nl_item item) { return GbkFromUtf8(nl_langinfo(item)); }

// tm_year counts from 1900 and is an int; widening it before the addition keeps the sum from
// overflowing for extreme years.
long long YearOf(const std::tm& tm) { return static_cast<long long>(tm.tm_year) + 1900; }

// Runs of one picture letter, with quoted literals, as GetDateFormat and
// GetTimeFormat read them. `element` turns a run into text, or gives
// nothing for a letter that is no element of this picture.
template <typename Element>
std::string ExpandPicture(std::string_view picture, Element element) {
  std::string out;
  size_t i = 0;
  while (i < picture.size()) {
    char c = picture[i];
    // Inside quotes letters are plain text and a doubled quote gives one quote: 'a''b' yields a'b.
    // An unclosed quote runs to the end of the picture. The byte 0x27 is no GB18030 trail byte, so
    // testing single bytes here cannot split a character.
    if (c == '\'') {
      ++i;
      while (i < picture.size()) {
        if (picture[i] == '\'') {
          if (i + 1 < picture.size() && picture[i + 1] == '\'') {
            out.push_back('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out.push_back(picture[i++]);
      }
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    // An engaged but empty result still consumes the run, while no result copies the text
    // literally. A callback must keep the two apart, or dropped elements would show up as letters.
    if (std::optional<std::string> text = element(c, run)) {
      out += *text;
      i += run;
    } else {
      // Not a picture letter: copied as it stands, with its trail bytes, so
      // that a Chinese character in a picture stays whole.
      const size_t len = SystemCharLength(picture.substr(i));
      // Copies one character, not the whole run, because the run was counted in equal bytes and
      // may end inside a multi-byte character. The next round counts again from a character
      // boundary.
      out.append(picture.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string FormatDate(const std::tm& tm, std::string_view picture) {
  return ExpandPicture(picture, [&](char c, size_t run) -> std::optional<std::string> {
    switch (c) {
      case 'd':
        if (run == 1) return std::to_string(tm.tm_mday);
        if (run == 2) return TwoDigits(tm.tm_mday);
        // The langinfo day constants run from Sunday, as tm_wday does, so adding the index picks
        // the name. Three letters give the short name, four or more the full one.
        return LocaleText(static_cast<nl_item>((run == 3 ? ABDAY_1 : DAY_1) + tm.tm_wday));
      case 'M':
        if (run == 1) return std::to_string(tm.tm_mon + 1);
        if (run == 2) return TwoDigits(tm.tm_mon + 1);
        return LocaleText(static_cast<nl_item>((run == 3 ? ABMON_1 : MON_1) + tm.tm_mon));
      case 'y': {
        long long year = YearOf(tm);
        // The second remainder keeps the result in 0 to 99 for negative years too: -5 gives -5,
        // then 95.
        long long inCentury = ((year % 100) + 100) % 100;
        if (run == 1) return std::to_string(inCentury);
        if (run == 2) return TwoDigits(static_cast<int>(inCentury));
        return std::to_string(year);
      }
      // The era element is consumed and prints nothing.
      case 'g':
        return std::string();
      default:
        return std::nullopt;
    }
  });
}

std::string FormatTime(const std::tm& tm, std::string_view picture, bool force24Hour) {
  return ExpandPicture(picture, [&](char c, size_t run) -> std::optional<std::string> {
    // Maps 0 to 12 and 13 to 1, so midnight and noon both read as 12.
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    auto number = [&](int value) { return run == 1 ? std::to_string(value) : TwoDigits(value); };
    switch (c) {
      case 'h':
        return number(force24Hour ? tm.tm_hour : hour12);
      case 'H':
        return number(tm.tm_hour);
      case 'm':
        return number(tm.tm_min);
      case 's':
        return number(tm.tm_sec);
      case 't': {
        // With 24-hour output forced, the day-half marker vanishes, and 'h' above counts like 'H'.
        if (force24Hour) return std::string();
        std::string marker = LocaleText(tm.tm_hour < 12 ? AM_STR : PM_STR);
        return run == 1 ? marker.substr(0, 1) : marker;
      }
      default:
        return std::nullopt;
    }
  });
}

// A leading decimal integer ("12ab" is 12); no number gives 0.
long long LeadingInteger(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Stops before the next step could overflow: at or below this bound, value * 10 + 9 still
    // fits. Digits beyond that point are ignored.
    if (value > (LLONG_MAX - 9) / 10) break;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// Tells whether a space starts at `i` and sets `length` to its bytes, 1 or 2. `i` must be inside
// the text.
bool IsJsSpace(std::string_view text, size_t i, size_t& length) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  length = 1;
  if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
  if (text.substr(i, 2) == "\xA1\xA1") {  // the full-width space, U+3000
    length = 2;
    return true;
  }
  return false;
}

// The number JavaScript's Number(text) gives, NaN for no number.
double JsNumberFromText(std::string_view text) {
  size_t length;
  while (!text.empty() && IsJsSpace(text, 0, length)) text.remove_prefix(length);
  for (;;) {
    if (text.empty()) break;
    size_t last = text.size() - 1;
    // Seen from the last byte, the full-width space is only half visible, so the branch below
    // tests for it separately.
    if (IsJsSpace(text, last, length)) {
      text.remove_suffix(1);
    } else if (last >= 1 && text.substr(last - 1) == "\xA1\xA1") {
      text.remove_suffix(2);
    } else {
      break;
    }
  }
  // Empty or all-space text is 0 in JavaScript, not NaN.
  if (text.empty()) return 0;
  const double nan = std::nan("");
  // Hex is accepted only without a sign. A bare "0x" or a "-0x10" falls through to the decimal
  // check, which stops at the "x" and gives NaN. The value builds up in a double, so long input
  // cannot overflow an integer: "0x1F" is 1 * 16 + 15 = 31.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    double value = 0;
    for (char c : text.substr(2)) {
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return nan;
      value = value * 16 + digit;
    }
    return value;
  }
  size_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  std::string_view rest = text.substr(i);
  if (rest == "Infinity") return negative ? -INFINITY : INFINITY;
  // Decimal literal: digits [. digits] [e [sign] digits], at least one digit
  // in the mantissa. Checked here because strtod also takes hex, "inf" and
  // "nan", which JavaScript does not.
  size_t k = 0, mantissaDigits = 0;
  while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') ++k, ++mantissaDigits;
  if (k < rest.size() && rest[k] == '.') {
    ++k;
    while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') ++k, ++mantissaDigits;
  }
  // Accepts "5." and ".5" but rejects a lone ".", a lone sign and "e5".
  if (mantissaDigits == 0) return nan;
  if (k < rest.size() && (rest[k] == 'e' || rest[k] == 'E')) {
    ++k;
    if (k < rest.size() && (rest[k] == '+' || rest[k] == '-')) ++k;
    size_t expDigits = 0;
    while (k < rest.size() && rest[k] >= '0' && rest[k] <= '9') ++k, ++expDigits;
    if (expDigits == 0) return nan;
  }
  // Trailing characters make the whole text NaN, unlike LeadingInteger, which keeps the digits it
  // has read.
  if (k != rest.size()) return nan;
  // strtod needs a terminated string, which a view does not guarantee.
  std::string literal(rest);
  double value = std::strtod(literal.c_str(), nullptr);
  return negative ? -value : value;
}

// A test's fixed time in ms since the epoch; kRealClock: none.
constexpr std::int64_t kRealClock = INT64_MIN;
// Relaxed order is enough, because the value stands alone and no other data is published with it.
std::atomic<std::int64_t> testClockMs{kRealClock};
}  // namespace

DateTime Now() {
  const std::int64_t fixed = testClockMs.load(std::memory_order_relaxed);
  if (fixed != kRealClock) return DateTime{milliseconds{fixed}};
  return std::chrono::floor<milliseconds>(std::chrono::system_clock::now());
}

void SetClockForTesting(std::optional<DateTime> value) {
  testClockMs.store(value ? value->time_since_epoch().count() : kRealClock,
                    std::memory_order_relaxed);
}

std::string TimeToText(DateTime value, std::string_view dateSeparator,
                       std::string_view timeSeparator, int format) {
  // Formats: 1 time, 2 date, 3 both with a space between, 4 both run together. Any other number
  // gives empty text.
  if (format < 1 || format > 4) return {};
  std::optional<std::tm> tm = LocalTime(value);
  if (!tm) return {};
  std::string date = std::to_string(YearOf(*tm));
  date.append(dateSeparator).append(TwoDigits(tm->tm_mon + 1));
  date.append(dateSeparator).append(TwoDigits(tm->tm_mday));
  std::string time = TwoDigits(tm->tm_hour);
  time.append(timeSeparator).append(TwoDigits(tm->tm_min));
  time.append(timeSeparator).append(TwoDigits(tm->tm_sec));
  switch (format) {
    case 1:
      return time;
    case 2:
      return date;
    case 3:
      return date + " " + time;
    default:
      return date + time;
  }
}

std::int64_t DelayMilliseconds(std::int64_t amount, std::int64_t unit) {
  // Units 0 to 3 mean milliseconds, seconds, minutes and hours; any other value is itself the step
  // in milliseconds. So (2, 2) is 120000 and (2, 1500) is 3000.
  std::int64_t step = unit == 0   ? 1
                      : unit == 1 ? 1000
                      : unit == 2 ? 60000
                      : unit == 3 ? 3600000
                                  : unit;
  // Multiplied as doubles because the integer product could overflow; the cap then keeps the
  // conversion back in range. Zero and negative totals mean no wait.
  double total = static_cast<double>(amount) * static_cast<double>(step);
  if (!(total > 0)) return 0;
  return static_cast<std::int64_t>(std::min(total, kLongestDelayMs));
}

bool Delay(std::int64_t amount, std::int64_t unit, MessagePump* pump) {
  milliseconds wait{DelayMilliseconds(amount, unit)};
  if (wait.count() == 0) return true;
  // The steady clock keeps the pause's length independent of changes to the system time.
  auto deadline = std::chrono::steady_clock::now() + wait;
  if (!OnWindowThread(pump)) {
    std::this_thread::sleep_until(deadline);
    return true;
  }
  // The window system gives no way to sleep until either a message or the
  // deadline arrives, so the window's thread dispatches, then sleeps a short
  // slice, until the time is up.
  for (;;) {
    // Messages are dispatched at least once before the deadline is checked, so their handlers can
    // run while the caller is still inside Delay, and a slow one can prolong it.
    PumpMessages(pump);
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    // The last sleep is cut to what remains: with 4 ms left it sleeps 4 ms, not 10.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(kPumpSlice, deadline - now));
  }
  return true;
}

std::string UnixTimestampText(bool secondsOnly) {
  auto ms = Now().time_since_epoch().count();
  auto seconds = ms / 1000;
  auto millis = ms % 1000;
  std::string text = std::to_string(seconds);
  std::string fraction = std::to_string(millis);
  // The milliseconds are padded to three digits so that the seconds keep their place: 1700000000 s
  // and 7 ms give "1700000000007".
  text += std::string(3 - fraction.size(), '0') + fraction;
  if (secondsOnly) {
    // Keeps the first ten digits, which are the seconds while their count has ten digits.
    text.resize(std::min<size_t>(text.size(), 10));
    text.append(10 - text.size(), '0');
  } else if (text.size() < 13) {
    text.append(13 - text.size(), '0');
  }
  return text;
}

std::string TimestampToLocalText(std::string_view timestamp) {
  // The length alone decides the unit: ten bytes are read as seconds, any other length as
  // milliseconds by JavaScript's number rules.
  if (timestamp.size() == 10) {
    DateTime value{std::chrono::seconds{LeadingInteger(timestamp)}};
    return FormatDateTime(value, "yyyy-MM-dd ", LocaleUses24Hour() != 0 ? "HH:mm:ss" : "hh:mm:ss");
  }
  double ms = JsNumberFromText(timestamp);
  // This check must come before the cast below, since converting NaN, infinity or an out-of-range
  // double to an integer is undefined.
  if (!std::isfinite(ms) || std::fabs(ms) > kDateRangeMs) return {};
  DateTime value{milliseconds{static_cast<long long>(std::trunc(ms))}};
  std::optional<std::tm> tm = LocalTime(value);
  if (!tm) return {};
  // Month and day are not padded here, unlike in the ten-byte branch: "2023-11-5" against
  // "2023-11-05".
  return std::to_string(YearOf(*tm)) + "-" + std::to_string(tm->tm_mon + 1) + "-" +
         std::to_string(tm->tm_mday) + " " + TimeToText(value);
}

std::string FormatDateTime(DateTime value, std::string_view datePicture,
                           std::string_view timePicture, bool force24Hour) {
  std::optional<std::tm> tm = LocalTime(value);
  if (!tm) return {};
  // A picture shorter than three bytes leaves its half out, and the trim below then removes the
  // joining space.
  std::string date = datePicture.size() >= 3 ? FormatDate(*tm, datePicture) : std::string();
  std::string time =
      timePicture.size() >= 3 ? FormatTime(*tm, timePicture, force24Hour) : std::string();
  return TrimText(date + " " + time);
}

int LocaleUses24Hour() {
  // Looks for the 12-hour conversions in the locale's time format: %I, %l, or %r for a whole
  // 12-hour time. A format with none of them counts as 24-hour.
  std::string_view format = nl_langinfo(T_FMT);
  bool twelveHour = format.find("%I") != std::string_view::npos ||
                    format.find("%l") != std::string_view::npos ||
                    format.find("%r") != std::string_view::npos;
  return twelveHour ? 0 : 1;
}

}  // namespace veltrane
