#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/LogEntry.h"

namespace veltrane {

// How the headless front end writes log entries to standard output.
enum class LogFormat {
  kText,  // as the window shows them: the time, then the entry's lines
  kLine,  // the same, with an entry's lines joined by " | " on one line
  kJson,  // one JSON object per line: time, kind, shop, id, name, link, text
};

// "text", "line" or "json"; nullopt for any other name.
[[nodiscard]] std::optional<LogFormat> LogFormatFromName(std::string_view name);

// `entry` as UTF-8 for standard output, ending with its (last) line break.
// Whatever its texts hold, nothing but the format's own line breaks ends a
// line, and no control character reaches a terminal: C0 (but the entry's
// own line breaks in kText), DEL and C1 become spaces. In kJson every field
// is a JSON string (shop, id, name and link null when the entry has none),
// the time is UTC in RFC 3339 with milliseconds, and the object is valid
// UTF-8 whatever the texts held. Pure; any thread.
[[nodiscard]] std::string FormatLogEntry(const LogEntry& entry, LogFormat format);

// The item board's table (system text lines) as one write: in kText and
// kLine a line each, as BoardTableLines made them; in kJson one object of
// kind "board" whose text holds the lines.
[[nodiscard]] std::string FormatBoardTable(const std::vector<std::string>& lines, DateTime time,
                                           LogFormat format);

}  // namespace veltrane
