/*
 * Decides whether a request to one shop goes now, waits for its turn or gives way. Ask takes it
 * past the service's hold, the token bucket and the proxies, then looks at the hold once more.
 * What came back is told through Refused, Answered, Finished and ProxyFailed, which shape the next
 * Ask. mutex_ guards the probe fields and joins a look at a hold to the step that depends on it;
 * the wait for a token happens outside it.
 */
#include "monitor/ShopPacer.h"

#include <algorithm>

#include "text/Encoding.h"
#include "text/LogField.h"
#include "text/TextHelpers.h"

namespace veltrane {
namespace {

// A number in [0, 1) for the spread of a backoff.
double Random01() { return RandomInRange(0, 999'999) / 1e6; }

}  // namespace

std::string HoldLengthText(std::chrono::milliseconds length) {
  // Adding 999 before dividing rounds up: 4200 ms becomes 5 s, and 89500 ms becomes 90 s, told as
  // 1 minute 30. A negative length is told as 0.
  const std::int64_t seconds = std::max<std::int64_t>(0, (length.count() + 999) / 1000);
  if (seconds < 60) return std::to_string(seconds) + SysText(" 秒");
  const std::int64_t minutes = seconds / 60;
  const std::int64_t rest = seconds % 60;
  if (rest == 0) return std::to_string(minutes) + SysText(" 分钟");
  return std::to_string(minutes) + SysText(" 分 ") + std::to_string(rest) + SysText(" 秒");
}

ShopPacer::ShopPacer(std::vector<std::string> serviceNames, const ShopPacing& pacing, LogLine log,
                     Clock clock)
    : clock_(std::move(clock)),
      log_(std::move(log)),
      proxyList_(pacing.proxies),
      bucket_(pacing.maxRequestsPerSecond),
      proxies_(pacing.proxies) {
  for (std::string& name : serviceNames) {
    // Held by pointer because a Service contains a mutex and so cannot be moved. The list does not
    // change after the constructor, so its size and entries are read without the lock.
    auto service = std::make_unique<Service>();
    service->name = std::move(name);
    services_.push_back(std::move(service));
  }
}

ShopPacer::TimePoint ShopPacer::NowPoint() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

std::string ShopPacer::ProxyName(const std::string& proxy) const {
  // A login the address form leaves ambiguous (an "@" that ProxyForLog
  // cannot place) is not guessed at: the proxy is named by its place.
  const std::string shown = ProxyForLog(proxy);
  if (shown.find('@') == std::string::npos) return LogField(shown, 80);
  const auto at = std::find(proxyList_.begin(), proxyList_.end(), proxy);
  return SysText("第 ") + std::to_string(at - proxyList_.begin() + 1) + SysText(" 个");
}

bool ShopPacer::HeldNow(const Service& service, TimePoint now, Permit& permit) const {
  std::optional<TimePoint> until = service.hold.HeldUntil(now);
  // Nobody knows when a probe will come back, so the end given is just 200 ms ahead. After 60 s
  // the probe no longer counts; otherwise a missing Finished would block the service for good.
  if (!until && service.probeOut && now - service.probeSince < kLongestProbe)
    until = now + kProbeLook;
  if (!until) return false;
  permit.kind = Permit::Kind::kHeld;
  permit.until = *until;
  permit.reason = service.name;
  return true;
}

ShopPacer::Permit ShopPacer::Ask(std::size_t service, const StopWait& wait) {
  Permit permit;
  // An unknown number gets the default permit, kGo without a proxy, and takes no token.
  if (service >= services_.size()) return permit;
  Service& asked = *services_[service];
  {
    std::lock_guard lock(mutex_);
    // Looking before Reserve keeps a held service from using up tokens that the shop's other
    // services could have.
    if (HeldNow(asked, NowPoint(), permit)) return permit;
  }
  // The token is spent from here on, even if the wait is stopped or the later look finds a hold.
  const std::chrono::nanoseconds turn = bucket_.Reserve(NowPoint());
  if (turn.count() > 0 && wait && wait(turn)) {
    permit.kind = Permit::Kind::kStopped;
    return permit;
  }
  if (!proxies_.Empty()) {
    TimePoint back{};
    // The clock is read again because the wait for the turn may have been long.
    std::optional<std::string> proxy = proxies_.Next(NowPoint(), &back);
    if (!proxy) {
      permit.kind = Permit::Kind::kHeld;
      permit.until = back;
      permit.reason = NoProxyReason();
      return permit;
    }
    permit.proxy = std::move(*proxy);
  }
  std::lock_guard lock(mutex_);
  const TimePoint now = NowPoint();
  // A hold, or another probe, that began while this request waited for its
  // turn counts too.
  if (HeldNow(asked, now, permit)) return permit;
  // Marked under the same lock as the look above: of two workers that come together after a hold
  // has run out, one becomes the probe and the other finds it out.
  if (asked.hold.AwaitingAnswer()) {
    asked.probeOut = true;
    asked.probeSince = now;
  }
  return permit;
}

void ShopPacer::Finished(std::size_t service) {
  if (service >= services_.size()) return;
  std::lock_guard lock(mutex_);
  services_[service]->probeOut = false;
}

void ShopPacer::Refused(std::size_t service, std::optional<std::chrono::seconds> retryAfter,
                        const std::string& why) {
  if (service >= services_.size()) return;
  Service& refused = *services_[service];
  std::chrono::milliseconds length{};
  {
    std::lock_guard lock(mutex_);
    const TimePoint now = NowPoint();
    const bool inForce = refused.hold.HeldUntil(now).has_value();
    // Workers refused together were all sent before the first refusal: one
    // hold, and the backoff doubles once, not once per worker.
    if (inForce && !retryAfter) return;
    // ServiceHold keeps the later end: with 30 s left, a Retry-After of 10 s does not move it.
    length = refused.hold.Refused(retryAfter, now, Random01());
    refused.probeOut = false;
    // The hold in force already has its log line, so a longer end adds none.
    if (inForce) return;
  }
  static const std::string kAsks = SysText("要求暂缓（");
  static const std::string kPausing = SysText("），暂停请求 ");
  if (log_) log_(refused.name + kAsks + why + kPausing + HoldLengthText(length));
}

void ShopPacer::Answered(std::size_t service) {
  if (service >= services_.size()) return;
  Service& answered = *services_[service];
  // True once per hold, so workers answered together write one line. The hold has its own lock,
  // and probeOut is left to Finished.
  if (!answered.hold.Answered()) return;
  static const std::string kResumed = SysText("暂停结束，恢复请求");
  if (log_) log_(answered.name + kResumed);
}

const std::string& ShopPacer::NoProxyReason() {
  static const std::string reason = SysText("代理都已停用");
  return reason;
}

bool ShopPacer::ProxyFailed(const std::string& proxy, const std::string& why) {
  const TimePoint now = NowPoint();
  const bool setAside = proxies_.SetAside(proxy, now);
  // Asked after SetAside, so that the proxy just taken out is counted as gone.
  const bool noneLeft = !proxies_.AnyInUse(now);
  if (!setAside) return noneLeft;
  static const std::string kProxy = SysText("代理 ");
  static const std::string kFailed = SysText(" 连接失败（");
  static const std::string kSetAside = SysText("），停用一分钟");
  if (log_) log_(kProxy + ProxyName(proxy) + kFailed + why + kSetAside);
  return noneLeft;
}

std::optional<ShopPacer::TimePoint> ShopPacer::HeldUntil() const {
  const TimePoint now = NowPoint();
  std::optional<TimePoint> until;
  {
    std::lock_guard lock(mutex_);
    for (const auto& service : services_) {
      Permit held;
      // One held service is enough to hold the whole shop. Ends 5 s and 20 s ahead give 20 s, as
      // value_or makes the first end found the starting value.
      if (HeldNow(*service, now, held)) until = std::max(until.value_or(held.until), held.until);
    }
  }
  if (!proxies_.Empty()) {
    TimePoint back{};
    // Next would move the turn on; a look must not, so it is asked only
    // whether any proxy is in use.
    if (!proxies_.AnyInUse(now, &back)) until = std::max(until.value_or(back), back);
  }
  return until;
}

std::string ShopPacer::HeldReason() const {
  // This look has its own time, so a hold that ends between HeldUntil and this call can leave the
  // reason empty.
  const TimePoint now = NowPoint();
  std::string reason;
  std::lock_guard lock(mutex_);
  for (const auto& service : services_) {
    Permit held;
    if (!HeldNow(*service, now, held)) continue;
    if (!reason.empty()) reason += SysText("、");
    reason += service->name;
  }
  // The proxies are named only when no service is held.
  if (reason.empty() && !proxies_.Empty() && !proxies_.AnyInUse(now)) reason = NoProxyReason();
  return reason;
}

}  // namespace veltrane
