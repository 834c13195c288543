/*
 * Sorts a failed check into the service's failure or the item's. A probe asks ItemPageMissing
 * before RequestFailed, because a 404 is a failure to both and would otherwise count against the
 * service's health.
 */
#include "probes/ServiceFailure.h"

#include "monitor/EventLog.h"
#include "monitor/MonitorSession.h"
#include "monitor/ServiceHealth.h"
#include "text/Encoding.h"
#include "text/LogField.h"

namespace veltrane {

bool RequestFailed(ServiceHealth& health, const RequestOutcome& outcome) {
  if (outcome.Succeeded()) return false;
  // A request the user's stop abandoned says nothing about the service.
  if (outcome.kind != RequestOutcome::Kind::kCancelled) health.Failed(FailureReason(outcome));
  // Also true for a cancelled request, so the caller ends the check instead of reading a body that
  // never came.
  return true;
}

bool ItemPageMissing(const RequestOutcome& outcome) {
  return outcome.kind == RequestOutcome::Kind::kAnswered &&
         (outcome.status == 404 || outcome.status == 410);
}

std::string MissingPageReason(const RequestOutcome& outcome) {
  return SysText("商品页面不存在（") + FailureReason(outcome) + SysText("）");
}

CheckResult ItemFailed(MonitorSession& session, Shop shop, const std::string& itemId,
                       const std::string& reason) {
  static const std::string kJdItem = SysText("京东商品");
  static const std::string kTmallItem = SysText("天猫商品");
  const std::string& shopItem = shop == Shop::kJd ? kJdItem : kTmallItem;
  // The key joins shop and id, so id 123 at JD and id 123 at Tmall get a line each. The reason is
  // not part of it: a later, different failure is not logged, but the returned result still
  // carries it.
  if (session.itemFailures.First(shopItem + itemId)) {
    static const std::string kColon = SysText("：");
    static const std::string kRetrying = SysText("，继续重试");
    WriteLogEntry(session,
                  ItemLogEntry(LogKind::kItemFailed, shop, LogField(itemId), "", "",
                               shopItem + " " + LogField(itemId) + kColon + reason + kRetrying));
  }
  return CheckResult::Of(CheckResult::Kind::kItemFailed, reason);
}

}  // namespace veltrane
