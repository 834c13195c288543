#pragma once

#include <string_view>

namespace veltrane {

class MonitorSession;

// Writes one line to the session's on-screen log: the local time as
// HH:MM:SS, the full-width colon and the message (system text; it may hold
// CR LF). The line is queued and the window's thread is told to draw it; the
// caller never waits for that. Any thread.
void WriteLog(MonitorSession& session, std::string_view message);

// Handler of the log label's feedback event: draws the oldest queued line, if
// any, on the canvas. Window's thread only.
void OnLogFeedback(MonitorSession& session);

}  // namespace veltrane
