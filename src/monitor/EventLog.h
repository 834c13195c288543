#pragma once

#include <string_view>

namespace veltrane {

// Writes one line to the on-screen log: the local time as HH:MM:SS, the
// full-width colon and the message (system text; it may hold CR LF). The line
// is queued and the window's thread is told to draw it; the caller never
// waits for that. Any thread; does nothing before InitGlobals.
void WriteLog(std::string_view message);

// Handler of the log label's feedback event: draws the oldest queued line, if
// any, on the canvas. Window's thread only.
void OnLogFeedback();

}  // namespace veltrane
