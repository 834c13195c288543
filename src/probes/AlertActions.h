#pragma once

#include <cstdint>
#include <string>

#include "monitor/LogEntry.h"

namespace veltrane {

class MonitorSession;

// The alert sequence of a probe that found an item that can be bought, on the
// probe's worker thread, when the alert policy lets the item alert: the log
// line, then, as the option boxes say at this moment, the item page in the
// browser with the end of the run (the first such alert of a run only), the
// alert sound, a desktop notification, and the push message to the push
// service and every push channel (at most once a minute per item; the next
// push that goes says how many were held back), handed to the session's
// outbox, which sends it on threads of its own: the check never waits for a
// push service or a channel. Texts are system text;
// the push title is shop text and reaches the notification, the push
// service and the channels fitted as a log field is (LogField), so that no
// shop can break, reorder or hide a line of what they show. `check` is the
// number the check got as it began (RunControl::BeginCheck); `entry` is the
// alert's log entry (ItemLogEntry), whose link is the item's. Nothing is
// reported: a step that fails leaves the others to run.
void AnnounceStock(MonitorSession& session, std::uint64_t check, LogEntry entry,
                   const std::string& pushTitle);

// A check saw the item of `link` not buyable, so that under the
// once-per-restock policy its next find alerts again.
void NoteNotBuyable(MonitorSession& session, std::uint64_t check, const std::string& link);

// Starts one playback of the alert sound; does not wait for it to end.
void PlayAlertSound(MonitorSession& session);

}  // namespace veltrane
