#pragma once

namespace veltrane {

class MonitorSession;

// Asks the promotion-lookup service (the setting PromoLookupAddress) for an
// item's promotion link, with the shopping app's cookie and user agent, and
// opens the link it gets. Once per program start, started by the created
// event on a thread of its own, so the window and the runs never wait for
// it; the end of the program abandons it. Every failure is silent. An empty
// PromoLookupAddress makes no request at all.
void FetchPromoLink(MonitorSession& session);

}  // namespace veltrane
