#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrane {

// How hard one shop is asked: the [pacing.jd] and [pacing.tmall] tables.
struct ShopPacing {
  // Requests a second to the shop from every worker together; 0: no limit.
  double maxRequestsPerSecond = 0;
  // Proxy addresses used in turn, one request each ("http://host:8080",
  // "socks5://user:password@host:1080"); empty: the system's proxy settings.
  // A login inside an address is a secret: never logged, printed or shown.
  std::vector<std::string> proxies;
};

// The [pacing] table.
struct PacingSettings {
  ShopPacing jd;
  ShopPacing tmall;
  // Each pause after a check lasts its length plus or minus up to this
  // share of it, so that checks do not fall into a beat a shop can see.
  std::int64_t pauseJitterPercent = 0;
};

inline constexpr double kMostRequestsPerSecond = 1000;
inline constexpr std::size_t kMostProxies = 64;

// Whether `address` may be a proxy: http, https, socks5 or socks5h, a host,
// and nothing that could end a header or a line.
[[nodiscard]] bool IsProxyAddress(const std::string& address);

}  // namespace veltrane
