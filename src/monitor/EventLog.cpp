#include "monitor/EventLog.h"

#include "monitor/MonitorSession.h"
#include "text/Encoding.h"
#include "text/TimeUtilities.h"

namespace veltrane {

void WriteLog(MonitorSession& g, std::string_view message) {
  static const std::string kColon = SysText("：");
  std::string line = TimeToText(Now()) + kColon;
  line.append(message);
  g.logQueue.Lock();
  g.logQueue.PushText(line);
  g.logQueue.Unlock();
  g.window.RaiseFeedback(Control::标签1, 0, 0);
}

void OnLogFeedback(MonitorSession& g) {
  std::string line;
  g.logQueue.Lock();
  bool popped = g.logQueue.PopText(line);
  g.logQueue.Unlock();
  if (popped) g.window.AppendCanvasLine(Control::画板1, std::move(line));
}

}  // namespace veltrane
