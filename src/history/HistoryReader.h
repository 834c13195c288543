#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "history/Observation.h"

namespace veltrane {

// Which rows of the history a reader wants.
struct HistoryQuery {
  std::optional<Shop> shop;         // nullopt: both shops
  std::optional<std::string> item;  // nullopt: every item
  std::int64_t sinceMs = 0;         // rows at or after this time
};

// The history file of this user: veltrane/history.sqlite3 in the folder
// XdgFolder gives for XDG_STATE_HOME (else ~/.local/state); nullopt when
// neither is set.
[[nodiscard]] std::optional<std::filesystem::path> DefaultHistoryPath();

// Hands the rows of `path` that `query` asks for to `each`, oldest first,
// one at a time, so that a long history costs no memory; `each` returns
// false to stop. The file is opened read-only and never changed, so a
// watcher may be writing it meanwhile (its readers never wait for it in WAL
// mode). False with a one-line reason when the file is missing, damaged or
// of a newer program. Any thread.
[[nodiscard]] bool ReadHistory(const std::string& path, const HistoryQuery& query,
                               const std::function<bool(const Observation&)>& each,
                               std::string& error);

}  // namespace veltrane
