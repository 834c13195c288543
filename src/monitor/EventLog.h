#pragma once

#include <string_view>

#include "monitor/LogEntry.h"

namespace veltrane {

class MonitorSession;

// Writes one entry to the session's log, stamped with the current time: the
// window's log shows it as one line (LogLineText), and the session's
// onLogEntry hook, when there is one, gets the entry whole. The entry is
// queued and the window's thread is told to show it; the caller never waits
// for that. Any thread.
void WriteLogEntry(MonitorSession& session, LogEntry entry);

// An entry about no item in particular (by default a note of the
// program's own): `message` is system text and may hold CR LF.
void WriteLog(MonitorSession& session, std::string_view message, LogKind kind = LogKind::kNote,
              std::optional<Shop> shop = std::nullopt);

// Handler of the log label's feedback event: shows the oldest queued entry,
// if any, on the canvas, then hands it to the hook. Window's thread only.
void OnLogFeedback(MonitorSession& session);

}  // namespace veltrane
