#pragma once

#include <string>

#include "http/FailureReason.h"
#include "http/RequestOutcome.h"
#include "monitor/CheckResult.h"
#include "settings/Shop.h"

namespace veltrane {

class MonitorSession;
class ServiceHealth;

// True when the request failed (no answer, or a status other than 2xx); the
// service's health is then told why, unless a stop abandoned the request. A request that succeeded
// tells the health nothing yet: only the caller knows whether the answer was usable.
[[nodiscard]] bool RequestFailed(ServiceHealth& health, const RequestOutcome& outcome);

// An answer that says the item's own page is not there (404 Not Found,
// 410 Gone): a dead or mistyped id, which says nothing about the service,
// whose other items still answer.
[[nodiscard]] bool ItemPageMissing(const RequestOutcome& outcome);
// "商品页面不存在（HTTP 404）": the reason ItemFailed is given for it.
[[nodiscard]] std::string MissingPageReason(const RequestOutcome& outcome);

// Tells the user once per run that one item fails while its service may be
// well: the log's "京东商品" or "天猫商品" + " " + id + "：" +
// reason + "，继续重试". The item is asked about again at every pass, but
// the line is not repeated, and no recovery line follows: only a service's
// failure and recovery are news at every turn. Texts are system text; the
// id is the user's, fitted to the log like shop text. Returns the check's
// result, kItemFailed with the reason. Any thread.
[[nodiscard]] CheckResult ItemFailed(MonitorSession& session, Shop shop, const std::string& itemId,
                                     const std::string& reason);

}  // namespace veltrane
