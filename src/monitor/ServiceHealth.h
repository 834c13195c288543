#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "settings/Shop.h"
#include "text/TimeUtilities.h"

namespace veltrane {

class MonitorSession;

// Tells the user in the log when an outside service fails and when it
// answers again, without a line per check: one line when it starts failing,
// at most one a minute while it keeps failing, and one when it answers again.
// A failing shop that looked like "out of stock" would hide the very moment
// the user waits for.
//
// Lines: name + "请求失败（" + reason + "），继续重试" and name + "已恢复".
// Texts are system text. Any thread; the clock is Now(), so tests can move it.
class ServiceHealth {
 public:
  static constexpr std::chrono::milliseconds kRepeatAfter{60000};

  // Lines go to the log of `session`, as entries of the shop the service
  // belongs to, if any.
  ServiceHealth(MonitorSession& session, std::string serviceName,
                std::optional<Shop> shop = std::nullopt)
      : session_(session), name_(std::move(serviceName)), shop_(shop) {}
  ServiceHealth(const ServiceHealth&) = delete;
  ServiceHealth& operator=(const ServiceHealth&) = delete;

  // One check found the service failing for `reason` (a short system text,
  // the program's own words: never shop text).
  void Failed(const std::string& reason);
  // One check got a usable answer.
  void Answered();
  // Forgets the failing state without a line (a new run starts afresh).
  void Reset();
  // The service as the log names it.
  [[nodiscard]] const std::string& Name() const { return name_; }

 private:
  MonitorSession& session_;
  const std::string name_;
  const std::optional<Shop> shop_;
  std::mutex mutex_;
  bool failing_ = false;
  DateTime lastNotice_{};
};

}  // namespace veltrane
