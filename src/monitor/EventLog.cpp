#include "monitor/EventLog.h"

#include "monitor/MonitorSession.h"

namespace veltrane {

void WriteLogEntry(MonitorSession& session, LogEntry entry) {
  entry.time = Now();
  // One record per entry, so that a push that finds no room drops the whole
  // entry and never leaves the queue with half of one.
  session.logQueue.Lock();
  session.logQueue.PushText(PackLogEntry(entry));
  session.logQueue.Unlock();
  session.window.RaiseFeedback(kLogFeedbackLabel, 0, 0);
}

void WriteLog(MonitorSession& session, std::string_view message, LogKind kind,
              std::optional<Shop> shop) {
  WriteLogEntry(session, NoteLogEntry(kind, std::string(message), shop));
}

void OnLogFeedback(MonitorSession& session) {
  std::string record;
  session.logQueue.Lock();
  bool popped = session.logQueue.PopText(record);
  session.logQueue.Unlock();
  LogEntry entry;
  if (!popped || !UnpackLogEntry(record, entry)) return;
  session.window.AppendCanvasLine(kLogCanvas, LogLineText(entry));
  if (session.onLogEntry) session.onLogEntry(entry);
}

}  // namespace veltrane
