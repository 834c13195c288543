#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// The proxies of one shop, used in turn, one request each. A proxy that
// fails at the transport level (no connection, a broken one, a TLS failure)
// is set aside for a minute; with every proxy set aside there is none to
// use until the first comes back, and the shop's requests wait as in a
// hold.
//
// Proxies are addresses as the settings give them ("http://user:pass@host:
// 8080", "socks5://host:1080"); ProxyForLog names one without its login.
// Time is passed in. Any thread; one mutex.
class ProxyPool {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::seconds kSetAside{60};

  explicit ProxyPool(std::vector<std::string> proxies);

  // No proxies: the system's proxy settings apply as without the pool.
  [[nodiscard]] bool Empty() const { return proxies_.empty(); }
  // The next proxy in turn that is not set aside at `now`; nullopt when
  // every one is (then `back` says when the first returns).
  [[nodiscard]] std::optional<std::string> Next(TimePoint now, TimePoint* back = nullptr);
  // `proxy` failed at `now`: set aside until a minute from now. True when
  // it was in use until then (the caller says so once).
  bool SetAside(const std::string& proxy, TimePoint now);
  // Whether some proxy is in use at `now`, without moving the turn on; when
  // none is, `back` says when the first returns.
  [[nodiscard]] bool AnyInUse(TimePoint now, TimePoint* back = nullptr) const;

 private:
  const std::vector<std::string> proxies_;
  mutable std::mutex mutex_;
  std::size_t next_ = 0;               // guarded by mutex_
  std::vector<TimePoint> asideUntil_;  // per proxy; guarded by mutex_
};

// "scheme://host:port" of a proxy address, without the user and password
// (which are secrets); the address itself when it has none.
[[nodiscard]] std::string ProxyForLog(const std::string& proxy);

}  // namespace veltrane
