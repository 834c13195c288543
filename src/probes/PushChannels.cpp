/*
 * Builds one message from an alert's texts and hands it to the sender together with the session's
 * transport, stop signal and answer limit, so a stop of the run can also abandon a push under way.
 */
#include "probes/PushChannels.h"

#include "monitor/EventLog.h"
#include "monitor/MonitorSession.h"
#include "push/PushMessage.h"
#include "push/PushSending.h"

namespace veltrane {

void SendToPushChannels(MonitorSession& session, const std::string& pushTitle,
                        const std::string& link, const std::string& note) {
  // With no channel configured, the message is not even built.
  if (session.settings.pushChannels.empty()) return;
  SendToChannels(session.settings.pushChannels, AlertPushMessage(pushTitle, link, note),
                 {.transport = &session.transport,
                  .cancel = &session.run.Cancel(),
                  .maxAnswerBytes = static_cast<std::size_t>(session.settings.pushAnswerMaxBytes)},
                 [&session](const std::string& line) { WriteLog(session, line); });
}

}  // namespace veltrane
