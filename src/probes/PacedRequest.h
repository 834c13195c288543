#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "http/RequestOutcome.h"
#include "monitor/CheckResult.h"

namespace veltrane {

class MonitorSession;
class ShopPacer;

// What one paced request of a probe came back with.
struct PacedAnswer {
  std::string body;  // raw bytes, as WebRequest gives them
  std::string headers;
  RequestOutcome outcome;
  // Set when the check must give way to a hold (the log's words for why):
  // the request was not sent because the service or every proxy of the shop
  // is held, the service refused it just now (429 or 503), which started
  // or lengthened its hold, or its proxy failed and was the last in use.
  std::optional<std::string> held;
};

// Sends one GET to `service` of `pacer`'s shop as the pacer allows: after
// the shop's next token (a stop ends the wait, and the answer is then a
// cancelled request), through the proxy whose turn it is. A proxy that fails
// at the transport level, or answers 407, is set aside; a 429 or 503 holds
// the service for its Retry-After (seconds or an HTTP date, against Now())
// or the next backoff, and tells the service's health nothing: a shop that
// asks for a pause is not failing. Worker thread.
[[nodiscard]] PacedAnswer PacedRequest(MonitorSession& session, ShopPacer& pacer,
                                       std::size_t service, const std::string& url,
                                       std::size_t maxBodyBytes);

// A page that names a verification or a login ("验证", "登录", "captcha",
// "verify", "login", ASCII case ignored). Asked only of a page that holds
// neither the item's title nor its data: a shop that sends its check that
// the visitor is human instead of the item is pushing back.
[[nodiscard]] bool NamesVerification(const std::string& page);

// The result of a check that gave way to a hold, with why.
[[nodiscard]] CheckResult HeldCheck(const std::string& why);

}  // namespace veltrane
