#include "monitor/ServiceHealth.h"

#include "monitor/EventLog.h"
#include "text/Encoding.h"

namespace veltrane {

void ServiceHealth::Failed(const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    const DateTime now = Now();
    if (failing_ && now - lastNotice_ < kRepeatAfter) return;
    failing_ = true;
    lastNotice_ = now;
  }
  static const std::string kFailed = SysText("请求失败（");
  static const std::string kRetrying = SysText("），继续重试");
  WriteLog(session_, name_ + kFailed + reason + kRetrying, LogKind::kService, shop_);
}

void ServiceHealth::Answered() {
  {
    std::lock_guard lock(mutex_);
    if (!failing_) return;
    failing_ = false;
  }
  static const std::string kRecovered = SysText("已恢复");
  WriteLog(session_, name_ + kRecovered, LogKind::kService, shop_);
}

void ServiceHealth::Reset() {
  std::lock_guard lock(mutex_);
  failing_ = false;
}

}  // namespace veltrane
