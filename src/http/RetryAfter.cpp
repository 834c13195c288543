#include "http/RetryAfter.h"

#include <array>
#include <cctype>
#include <string>

#include "http/HeaderText.h"

namespace veltrane {
namespace {

constexpr std::chrono::seconds kLongest = std::chrono::hours(24);

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A number of exactly `digits` digits at text[at], or -1.
int NumberAt(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return -1;
  int value = 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const char c = text[at + k];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

int MonthNumber(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::size_t m = 0; m < kMonths.size(); ++m)
    if (name == kMonths[m]) return static_cast<int>(m) + 1;
  return 0;
}

// "hh:mm:ss" at text[at] as seconds of the day, or -1.
int TimeOfDay(std::string_view text, std::size_t at) {
  const int h = NumberAt(text, at, 2), m = NumberAt(text, at + 3, 2), s = NumberAt(text, at + 6, 2);
  if (h < 0 || m < 0 || s < 0 || at + 8 > text.size() || text[at + 2] != ':' ||
      text[at + 5] != ':' || h > 23 || m > 59 || s > 60)
    return -1;
  return h * 3600 + m * 60 + s;
}

std::optional<std::chrono::sys_seconds> Date(int year, int month, int day, int seconds) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year),
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok() || seconds < 0) return std::nullopt;
  return sys_days(date) + std::chrono::seconds(seconds);
}

// The three date forms HTTP senders have used.
std::optional<std::chrono::sys_seconds> HttpDate(std::string_view v) {
  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT" (29 characters).
  if (v.size() == 29 && v[3] == ',' && v[4] == ' ' && v[7] == ' ' && v[11] == ' ' && v[16] == ' ' &&
      v.substr(25) == " GMT") {
    return Date(NumberAt(v, 12, 4), MonthNumber(v.substr(8, 3)), NumberAt(v, 5, 2),
                TimeOfDay(v, 17));
  }
  // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"; a two-digit year that looks
  // more than 50 years ahead is in the past century.
  if (const std::size_t comma = v.find(", ");
      comma != std::string_view::npos && v.size() == comma + 24 && v.ends_with(" GMT")) {
    const std::string_view rest = v.substr(comma + 2);
    if (rest[2] == '-' && rest[6] == '-' && rest[9] == ' ') {
      int year = NumberAt(rest, 7, 2);
      if (year < 0) return std::nullopt;
      year += year < 70 ? 2000 : 1900;
      return Date(year, MonthNumber(rest.substr(3, 3)), NumberAt(rest, 0, 2), TimeOfDay(rest, 10));
    }
  }
  // asctime: "Sun Nov  6 08:49:37 1994" (the day padded with a space).
  if (v.size() == 24 && v[3] == ' ' && v[7] == ' ' && v[10] == ' ' && v[19] == ' ') {
    const int day = v[8] == ' ' ? NumberAt(v, 9, 1) : NumberAt(v, 8, 2);
    return Date(NumberAt(v, 20, 4), MonthNumber(v.substr(4, 3)), day, TimeOfDay(v, 11));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::chrono::seconds> RetryAfterDelay(std::string_view responseHeaders,
                                                    std::chrono::system_clock::time_point now) {
  std::optional<std::string> value;
  while (!responseHeaders.empty()) {
    const std::size_t end = responseHeaders.find("\r\n");
    const std::string_view line = responseHeaders.substr(0, end);
    responseHeaders.remove_prefix(end == std::string_view::npos ? responseHeaders.size() : end + 2);
    if (EqualsIgnoreCase(HeaderName(line), "Retry-After")) value = HeaderValue(line);
  }
  if (!value) return std::nullopt;
  if (AllDigits(*value)) {
    // Digits beyond what a day holds are a day: no conversion overflows.
    if (value->size() > 6) return kLongest;
    return std::min(std::chrono::seconds(std::stoll(*value)), kLongest);
  }
  const std::optional<std::chrono::sys_seconds> date = HttpDate(*value);
  if (!date) return std::nullopt;
  // In seconds: the clock's own unit (nanoseconds) cannot hold a date a
  // few centuries away.
  const std::chrono::seconds delay = *date - std::chrono::floor<std::chrono::seconds>(now);
  if (delay.count() < 0) return std::chrono::seconds(0);
  return std::min(delay, kLongest);
}

}  // namespace veltrane
