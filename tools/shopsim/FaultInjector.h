#pragma once

#include <httplib.h>

#include <optional>
#include <string_view>

#include "shopsim/ConnectionStream.h"
#include "shopsim/ShopTypes.h"
#include "shopsim/StopSignal.h"

namespace veltrane {

// Turns a finished answer into the fault asked for: waits the delay, then
// spoils the answer in `response` or writes raw bytes to the connection and
// ends the exchange there. Runs on the connection's worker thread; every wait
// ends early on Stop. Stateless.
class FaultInjector {
 public:
  static void Apply(const ShopFault& fault, httplib::Response& response,
                    ConnectionStream& connection, StopSignal& stop);
  // The fault named by a /fault/NAME path or an admin request ("hang",
  // "reset", "close", "500" or "status", "garbage", "garbage-body",
  // "truncated", "invalid-gbk", "endless", "redirect", "trickle", "padded",
  // "verify", "none"); nullopt for other names.
  [[nodiscard]] static std::optional<ShopFaultKind> KindNamed(std::string_view name);
};

}  // namespace veltrane
