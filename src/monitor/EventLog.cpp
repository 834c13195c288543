#include "monitor/EventLog.h"

#include "monitor/Globals.h"
#include "text/Encoding.h"
#include "text/TimeUtilities.h"

namespace veltrane {

void WriteLog(std::string_view message) {
  if (!HaveGlobals()) return;
  Globals& g = TheGlobals();
  static const std::string kColon = SysText("：");
  std::string line = TimeToText(Now()) + kColon;
  line.append(message);
  g.logQueue.Lock();
  g.logQueue.PushText(line);
  g.logQueue.Unlock();
  g.window.RaiseFeedback(Control::标签1, 0, 0);
}

void OnLogFeedback() {
  if (!HaveGlobals()) return;
  Globals& g = TheGlobals();
  std::string line;
  g.logQueue.Lock();
  bool popped = g.logQueue.PopText(line);
  g.logQueue.Unlock();
  if (popped) g.window.AppendCanvasLine(Control::画板1, std::move(line));
}

}  // namespace veltrane
