#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "monitor/ProxyPool.h"
#include "monitor/ServiceHold.h"
#include "monitor/TokenBucket.h"
#include "settings/PacingSettings.h"

namespace veltrane {

// How hard one shop is asked, for every worker together: the holds of its
// services after a push-back, the token bucket of its request rate and its
// proxies in turn. The probes ask it before each request (Ask) and tell it
// what the answer said (Refused, Answered, ProxyFailed); the monitor thread
// asks it whether the shop's items may be handed out at all (HeldUntil), so
// that a held shop keeps no worker from the other shop's items.
//
// Log lines (system text, through `log`, outside the lock): one when a hold
// starts, with its length ("京东库存服务要求暂缓（HTTP 429），暂停请求 5 秒"),
// one when the service answers well again ("京东库存服务暂停结束，恢复请求"),
// and one when a proxy is set aside, named without its login.
//
// Time comes from `clock` (the steady clock unless a test gives its own).
// Any thread; one mutex, never held while waiting or logging.
class ShopPacer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;
  using LogLine = std::function<void(const std::string&)>;
  // Waits for `length` or until the run stops; true when it stopped.
  using StopWait = std::function<bool(std::chrono::nanoseconds length)>;

  // One service per name (system text, as the log names it), numbered from 0
  // in this order.
  ShopPacer(std::vector<std::string> serviceNames, const ShopPacing& pacing, LogLine log,
            Clock clock = {});
  ShopPacer(const ShopPacer&) = delete;
  ShopPacer& operator=(const ShopPacer&) = delete;

  // What a request to a service may do now.
  struct Permit {
    enum class Kind {
      kGo,       // send it, through `proxy` (empty: the system's proxy settings)
      kHeld,     // do not: the service is held, or every proxy is set aside
      kStopped,  // do not: the run stopped while the request waited for its turn
    };
    Kind kind = Kind::kGo;
    std::string proxy;
    // kHeld: until when, and why in the log's words (the held service's
    // name, or that every proxy is set aside).
    TimePoint until{};
    std::string reason;
  };
  // Asks to send one request to `service`: waits (through `wait`, so that a
  // stop ends it at once) for the shop's next token when the rate is
  // limited. A held service is not waited for: its check gives way, and the
  // monitor thread hands the shop out again when the hold ends. After a hold
  // has run out, one request at a time goes until the service answers well
  // (the probe the hold allows); the others give way meanwhile.
  [[nodiscard]] Permit Ask(std::size_t service, const StopWait& wait);
  // The request a kGo permit allowed has come back (whatever it said), so
  // that the next probe of a service that has not answered well may go.
  void Finished(std::size_t service);

  // The service pushed back (429, 503, a verification page): holds it for
  // `retryAfter` (capped) or the next backoff. `why` is the program's own
  // words for the log. A refusal of a request that was sent before the hold
  // in force began adds nothing to it but a longer Retry-After.
  void Refused(std::size_t service, std::optional<std::chrono::seconds> retryAfter,
               const std::string& why);
  // The service answered well: its backoff starts again from the beginning,
  // and a hold that was in force is said to have ended.
  void Answered(std::size_t service);
  // `proxy` failed at the transport level (`why`: the log's words): it is
  // set aside for a minute, with one line. True when no proxy is left in
  // use: the shop then waits as in a hold (NoProxyReason).
  bool ProxyFailed(const std::string& proxy, const std::string& why);
  // Why a shop whose every proxy is set aside waits: "代理都已停用".
  [[nodiscard]] static const std::string& NoProxyReason();

  // When the shop can next be asked at all: the latest end of the holds in
  // force, or when the first proxy comes back with every one set aside;
  // nullopt when it can be asked now.
  [[nodiscard]] std::optional<TimePoint> HeldUntil() const;
  // Why the shop is held, in the log's words: the names of its held
  // services, or NoProxyReason; empty when it is not.
  [[nodiscard]] std::string HeldReason() const;

  [[nodiscard]] std::size_t ServiceCount() const { return services_.size(); }

 private:
  struct Service {
    std::string name;
    ServiceHold hold;
    bool probeOut = false;   // guarded by mutex_
    TimePoint probeSince{};  // guarded by mutex_
  };
  // A probe that has not come back by then no longer keeps the next one.
  static constexpr std::chrono::seconds kLongestProbe{60};
  // How soon the monitor thread looks again at a shop whose probe is out.
  static constexpr std::chrono::milliseconds kProbeLook{200};
  // Whether `service` is held at `now` (a hold, or a probe out): fills
  // `permit` as kHeld when it is. Holds mutex_.
  bool HeldNow(const Service& service, TimePoint now, Permit& permit) const;
  [[nodiscard]] TimePoint NowPoint() const;
  [[nodiscard]] std::string ProxyName(const std::string& proxy) const;

  const Clock clock_;
  const LogLine log_;
  std::vector<std::unique_ptr<Service>> services_;
  const std::vector<std::string> proxyList_;
  TokenBucket bucket_;
  ProxyPool proxies_;
  // Makes "is it held?" and "hold it" one step, so that workers refused
  // together start one hold, with one line.
  mutable std::mutex mutex_;
};

// "5 秒", "2 分 30 秒", "5 分钟": a hold's length as the log says it, whole
// seconds rounded up (system text).
[[nodiscard]] std::string HoldLengthText(std::chrono::milliseconds length);

}  // namespace veltrane
