#include "monitor/EventLog.h"

#include "monitor/MonitorSession.h"
#include "text/Encoding.h"
#include "text/TimeUtilities.h"

namespace veltrane {

void WriteLog(MonitorSession& session, std::string_view message) {
  static const std::string kColon = SysText("：");
  std::string line = TimeToText(Now()) + kColon;
  line.append(message);
  session.logQueue.Lock();
  session.logQueue.PushText(line);
  session.logQueue.Unlock();
  session.window.RaiseFeedback(kLogFeedbackLabel, 0, 0);
}

void OnLogFeedback(MonitorSession& session) {
  std::string line;
  session.logQueue.Lock();
  bool popped = session.logQueue.PopText(line);
  session.logQueue.Unlock();
  if (popped) session.window.AppendCanvasLine(kLogCanvas, std::move(line));
}

}  // namespace veltrane
