#include "monitor/PromoLink.h"

#include "http/WebRequest.h"
#include "json/JsonDocument.h"
#include "monitor/MonitorSession.h"
#include "monitor/WindowHandlers.h"
#include "text/ResponseDecoding.h"

namespace veltrane {

void FetchPromoLink(MonitorSession& session) {
  const Settings& settings = session.settings;
  if (settings.promoLookupAddress.empty()) return;
  JsonDocument document;
  // The lookup answers only the shopping app: its cookie fields, in this
  // order, and its user agent. The cookie text carries the account's secrets
  // and goes nowhere but into the request.
  std::string cookies =
      "client_type=android;app_id=161;login_mode=2;jxjpin=" + settings.promoAccountPin +
      ";tgt=" + settings.promoLoginTicket + ";qwd_chn=99;qwd_schn=1";
  std::string body = WebRequest(settings.promoLookupAddress,
                                {.method = 0,
                                 .cookies = &cookies,
                                 .headers = "User-Agent: jxj/3.5.22",
                                 .cancel = &session.closing,
                                 .maxBodyBytes = static_cast<size_t>(settings.jsonAnswerMaxBytes),
                                 .transport = &session.transport});
  document.Parse(Utf8ToGbk(body));
  OpenAddress(session, document.GetText("skuInfos[0].unionUrl"));
}

}  // namespace veltrane
