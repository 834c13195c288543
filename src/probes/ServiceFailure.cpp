#include "probes/ServiceFailure.h"

#include "monitor/EventLog.h"
#include "monitor/MonitorSession.h"
#include "monitor/ServiceHealth.h"
#include "text/LogField.h"
#include "text/Encoding.h"

namespace veltrane {

std::string FailureReason(const RequestOutcome& outcome) {
  using Kind = RequestOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kAnswered:
      return "HTTP " + std::to_string(outcome.status);
    case Kind::kTimeout:
      return SysText("超时");
    case Kind::kTls:
      return SysText("TLS 握手或证书验证失败");
    case Kind::kBodyTooLarge:
      return SysText("答案超过大小上限");
    case Kind::kRefused:
      return SysText("请求无效");
    case Kind::kCancelled:
      return SysText("已取消");
    case Kind::kTransport:
      break;
  }
  return SysText("连接失败，libcurl 错误 ") + std::to_string(static_cast<int>(outcome.curlCode));
}

bool RequestFailed(ServiceHealth& health, const RequestOutcome& outcome) {
  if (outcome.Succeeded()) return false;
  // A request the user's stop abandoned says nothing about the service.
  if (outcome.kind != RequestOutcome::Kind::kCancelled) health.Failed(FailureReason(outcome));
  return true;
}

bool ItemPageMissing(const RequestOutcome& outcome) {
  return outcome.kind == RequestOutcome::Kind::kAnswered &&
         (outcome.status == 404 || outcome.status == 410);
}

std::string MissingPageReason(const RequestOutcome& outcome) {
  return SysText("商品页面不存在（") + FailureReason(outcome) + SysText("）");
}

CheckResult ItemFailed(MonitorSession& session, const std::string& shopItem,
                       const std::string& itemId, const std::string& reason) {
  if (session.itemFailures.First(shopItem + itemId)) {
    static const std::string kColon = SysText("：");
    static const std::string kRetrying = SysText("，继续重试");
    WriteLog(session, shopItem + " " + LogField(itemId) + kColon + reason + kRetrying);
  }
  return CheckResult::Of(CheckResult::Kind::kItemFailed, reason);
}

}  // namespace veltrane
