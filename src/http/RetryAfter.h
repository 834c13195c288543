#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace veltrane {

// How long a server asks to be left alone: the value of the Retry-After
// header of `responseHeaders` (header lines joined by CR LF, as WebRequest
// gives them), either a number of seconds or an HTTP date (the IMF-fixdate
// "Sun, 06 Nov 1994 08:49:37 GMT" and the two obsolete forms HTTP still
// accepts: "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994"),
// the date taken against `now` (a date already past gives 0). nullopt when
// there is no such header or its value is neither. Values beyond a day are
// cut to a day: the caller caps them lower anyway, and no arithmetic may
// overflow on a value a server chose. Pure; any thread.
[[nodiscard]] std::optional<std::chrono::seconds> RetryAfterDelay(
    std::string_view responseHeaders, std::chrono::system_clock::time_point now);

}  // namespace veltrane
