/*
 * Turns SQLite's C calls into owned handles, strings and observations. A caller steps the
 * Statement that Prepare returned, and ObservationFromRow then reads the current row through
 * ColumnText. Failures come back as false or a null Statement, so Why has to be asked before
 * another call on that connection replaces the message.
 */
#include "history/SqliteHandles.h"

namespace veltrane {

std::string Why(sqlite3* db) { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return nullptr;
  return Statement(statement);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  // The text is fetched before its length: fetching may convert the value, and the byte count then
  // belongs to the converted form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text != nullptr
             ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
             : std::string();
}

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` may go before the statement is
  // stepped. Parameters count from 1, columns from 0.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

bool ReadSchemaVersion(sqlite3* db, int newest, int& found, std::string& error) {
  Statement version = Prepare(db, "PRAGMA user_version");
  if (!version || sqlite3_step(version.get()) != SQLITE_ROW) {
    error = Why(db);
    return false;
  }
  found = sqlite3_column_int(version.get(), 0);
  // A fresh database reports 0 and passes; with `newest` 1, a 2 is refused.
  if (found > newest) {
    error = "written by a newer Veltrane (schema " + std::to_string(found) + ")";
    return false;
  }
  return true;
}

Observation ObservationFromRow(sqlite3_stmt* statement) {
  Observation o;
  o.timeMs = sqlite3_column_int64(statement, 0);
  o.shop = ColumnText(statement, 1) == "tmall" ? Shop::kTmall : Shop::kJd;
  o.item = ColumnText(statement, 2);
  o.state = ColumnText(statement, 3);
  o.price = ColumnText(statement, 4);
  o.stock = ColumnText(statement, 5);
  o.name = ColumnText(statement, 6);
  return o;
}

}  // namespace veltrane
