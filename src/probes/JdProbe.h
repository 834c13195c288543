#pragma once

#include <string>

#include "monitor/CheckResult.h"

namespace veltrane {

class MonitorSession;

// Checks whether JD item `index` (1-based, of the session's jdItems) can be bought in the
// chosen region: the item page (name, category, off-shelf mark), the
// customer-service check (seller id) and the stock service (stock text,
// price, shipper). "有货" raises the alert. The page's and the seller's
// facts are kept for ItemPageRefreshSeconds (session.jdFacts), and a check
// in between asks the stock service alone; a stock answer that is not
// JSONP, has price -1 or refuses the request (4xx) drops them, so the next
// check reads them afresh. Each request is paced by session.pacers.jd; a
// held service gives kHeld at once. On a worker thread; a failure
// finds nothing and is told to the log as the service's or the item's
// (ServiceFailure.h). `check` is the check's number (RunControl::BeginCheck).
// The caller pauses as the result says (CheckFinished).
[[nodiscard]] CheckResult ProbeJdItem(MonitorSession& session, int index, std::uint64_t check);

// The item name in a JD page title: the part before the first "【" found at
// or after byte 8, then, if that holds "】", what follows its last "】".
// Empty when there is no such "【".
[[nodiscard]] std::string JdItemNameFromTitle(const std::string& title);

// The stock service's JSONP answer made parseable: \u escapes decoded, the
// callback name with its "(" (14 bytes) and the final ")" cut off, and every
// quote-backslash-quote (a value the service leaves broken) made "99999".
[[nodiscard]] std::string JdStockAnswerAsJson(const std::string& body);

}  // namespace veltrane
