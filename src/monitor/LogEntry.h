#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/Shop.h"
#include "text/TimeUtilities.h"

namespace veltrane {

// What a log entry tells, for readers that sort entries rather than read
// them (the headless front end's JSON output names it).
enum class LogKind {
  kNote,        // the program's own word: the demo, an empty list, the window's memory
  kAlert,       // an item can be bought
  kSaleSoon,    // a sale starts within the next minutes
  kItemFailed,  // one item's page or data cannot be read
  kService,     // a shop service fails or has recovered
  kPass,        // the lists have been gone through once
  kPush,        // what became of a push
  kRefused,     // a list entry that kept the run from starting
  kBoard,       // the item board's table, printed when asked for (never queued)
};

// The kind's name in the JSON output: lowercase words joined by "-".
[[nodiscard]] std::string_view LogKindName(LogKind kind);

// One entry of the log: the text the window shows after the time, and the
// parts of it a machine may want apart. Every text is system text; `name`
// and `id` come from a shop or the user, so whoever fills them fits them
// with LogField first, as the text's own copy of them is.
struct LogEntry {
  DateTime time{};
  LogKind kind = LogKind::kNote;
  std::optional<Shop> shop;
  std::string id;
  std::string name;
  std::string link;
  // May hold CR LF between the lines of one entry.
  std::string text;
};

// An entry about one item (its id, name and link fitted for the log
// already); the time is set when it is written.
[[nodiscard]] LogEntry ItemLogEntry(LogKind kind, Shop shop, std::string id, std::string name,
                                    std::string link, std::string text);
// An entry about no item in particular.
[[nodiscard]] LogEntry NoteLogEntry(LogKind kind, std::string text,
                                    std::optional<Shop> shop = std::nullopt);

// The line the window's log shows: the local time as HH:MM:SS, the
// full-width colon, the text.
[[nodiscard]] std::string LogLineText(const LogEntry& entry);

// The entry as one record of the log queue, and back. Unpacking answers
// false for a record that no packing made (the entry is then unchanged).
[[nodiscard]] std::string PackLogEntry(const LogEntry& entry);
[[nodiscard]] bool UnpackLogEntry(std::string_view record, LogEntry& entry);

}  // namespace veltrane
