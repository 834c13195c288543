#pragma once

#include <string>

#include "settings/Settings.h"

namespace veltrane {

class MonitorSession;

// Sends one alert to every push channel of the settings, one after the
// other, on the calling worker. Texts are system text: the title (shop
// text, fitted by LogField before it goes), the link,
// and a note for the end of the message (empty, or how many pushes were
// held back since the last one). A channel that fails logs
// "<channel>推送失败（reason）" and never holds up the others; no secret is
// ever logged.
void SendToPushChannels(MonitorSession& session, const std::string& pushTitle,
                        const std::string& link, const std::string& note);

}  // namespace veltrane
