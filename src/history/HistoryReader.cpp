/*
 * Streams stored observations from a SQLite file to a callback. ReadHistory checks the schema
 * version on a read-only connection, then steps through one prepared query. A failure answers
 * false with the reason in error.
 */
#include "history/HistoryReader.h"

#include "history/HistoryStore.h"
#include "history/SqliteHandles.h"
#include "settings/XdgFolder.h"

namespace veltrane {

std::optional<std::filesystem::path> DefaultHistoryPath() {
  const std::optional<std::filesystem::path> state = XdgFolder("XDG_STATE_HOME", ".local/state");
  if (!state) return std::nullopt;
  return *state / "veltrane" / "history.sqlite3";
}

bool ReadHistory(const std::string& path, const HistoryQuery& query,
                 const std::function<bool(const Observation&)>& each, std::string& error) {
  std::error_code missing;
  if (!std::filesystem::is_regular_file(path, missing)) {
    error = "no history file at " + path;
    return false;
  }
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before rc is tested: SQLite usually gives a handle even when the open fails, and Why
  // takes its message from it.
  Database db(raw);
  if (rc != SQLITE_OK) {
    error = Why(db.get());
    return false;
  }
  sqlite3_busy_timeout(db.get(), HistoryStore::kBusyTimeoutMs);
  int found = 0;
  if (!ReadSchemaVersion(db.get(), HistoryStore::kSchemaVersion, found, error)) return false;
  // Each condition is bound, never written into the statement.
  Statement select = Prepare(db.get(),
                             "SELECT time_ms, shop, item, state, price, stock, name "
                             "FROM observations WHERE time_ms >= ?1 "
                             "AND (?2 IS NULL OR shop = ?2) AND (?3 IS NULL OR item = ?3) "
                             "ORDER BY time_ms, rowid");
  if (!select) {
    // A file of this program that never got its first row has no table yet.
    error = found == 0 ? "the file holds no history" : Why(db.get());
    return false;
  }
  sqlite3_bind_int64(select.get(), 1, query.sinceMs);
  // A parameter left unbound is NULL, so without a shop the test ?2 IS NULL holds for each row and
  // the filter drops out; item works the same way.
  if (query.shop) sqlite3_bind_text(select.get(), 2, ShopName(*query.shop), -1, SQLITE_STATIC);
  if (query.item) BindText(select.get(), 3, *query.item);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    // Stopping early counts as success.
    if (!each(ObservationFromRow(select.get()))) return true;
  }
  // Rows handed over before a failed step are not taken back, so false can follow a partial
  // result.
  if (step != SQLITE_DONE) {
    error = Why(db.get());
    return false;
  }
  return true;
}

}  // namespace veltrane
