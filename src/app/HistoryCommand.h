#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "history/HistoryReader.h"

namespace veltrane {

// `veltrane history [ITEM] [--shop jd|tmall] [--since WHEN] [--csv]
// [--file PATH]`: prints the kept history, oldest first, as a table for a
// terminal or as CSV for a spreadsheet. Reads the file read-only, so a
// watcher may write it meanwhile. argv[0] is "history". Exit code: 0, 1
// when the file cannot be read or the output cannot be written, 2 for a bad
// option.
int RunHistoryCommand(int argc, const char* const* argv, std::FILE* out = stdout,
                      std::FILE* err = stderr);

// The start of "--since": "7d", "12h", "30m", "2w" back from `nowMs`, or a
// local date "2026-12-01" (its midnight). nullopt for anything else.
[[nodiscard]] std::optional<std::int64_t> SinceMs(std::string_view text, std::int64_t nowMs);

// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line
// break; a text a spreadsheet would take for a formula (=, +, -, @, a tab
// or a carriage return first, and not a plain number) is led by a '.
[[nodiscard]] std::string CsvField(std::string_view text);

}  // namespace veltrane
