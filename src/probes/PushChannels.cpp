#include "probes/PushChannels.h"

#include "monitor/MonitorSession.h"

namespace veltrane {

void SendToPushChannels(MonitorSession& session, const std::string& pushTitle,
                        const std::string& link, const std::string& note) {
  (void)session;
  (void)pushTitle;
  (void)link;
  (void)note;
}

}  // namespace veltrane
