#include "monitor/ProxyPool.h"

#include <algorithm>

namespace veltrane {

ProxyPool::ProxyPool(std::vector<std::string> proxies)
    : proxies_(std::move(proxies)), asideUntil_(proxies_.size()) {}

std::optional<std::string> ProxyPool::Next(TimePoint now, TimePoint* back) {
  std::lock_guard lock(mutex_);
  for (std::size_t tried = 0; tried < proxies_.size(); ++tried) {
    const std::size_t at = next_;
    next_ = (next_ + 1) % proxies_.size();
    if (asideUntil_[at] <= now) return proxies_[at];
  }
  if (back != nullptr && !asideUntil_.empty())
    *back = *std::min_element(asideUntil_.begin(), asideUntil_.end());
  return std::nullopt;
}

bool ProxyPool::SetAside(const std::string& proxy, TimePoint now) {
  std::lock_guard lock(mutex_);
  for (std::size_t at = 0; at < proxies_.size(); ++at) {
    if (proxies_[at] != proxy) continue;
    const bool wasInUse = asideUntil_[at] <= now;
    asideUntil_[at] = std::max(asideUntil_[at], now + kSetAside);
    return wasInUse;
  }
  return false;
}

bool ProxyPool::AnyInUse(TimePoint now, TimePoint* back) const {
  std::lock_guard lock(mutex_);
  if (std::any_of(asideUntil_.begin(), asideUntil_.end(),
                  [now](TimePoint until) { return until <= now; }))
    return true;
  if (back != nullptr && !asideUntil_.empty())
    *back = *std::min_element(asideUntil_.begin(), asideUntil_.end());
  return false;
}

std::string ProxyForLog(const std::string& proxy) {
  const std::size_t scheme = proxy.find("://");
  const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  // The login ends at the last "@" before the path: a password may hold "@".
  const std::size_t pathStart = proxy.find('/', hostStart);
  const std::size_t at =
      proxy.rfind('@', pathStart == std::string::npos ? proxy.size() : pathStart);
  if (at == std::string::npos || at < hostStart) return proxy;
  return proxy.substr(0, hostStart) + proxy.substr(at + 1);
}

}  // namespace veltrane
