#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "history/Observation.h"

namespace veltrane {

// The SQLite handles of the history, each closed by its owner.
struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The library's own words for what went wrong: never a value of a row.
[[nodiscard]] std::string Why(sqlite3* db);
[[nodiscard]] bool Exec(sqlite3* db, const char* sql);
// nullptr when the statement cannot be prepared (Why says why).
[[nodiscard]] Statement Prepare(sqlite3* db, const char* sql);
// A text column as bytes; empty for NULL.
[[nodiscard]] std::string ColumnText(sqlite3_stmt* statement, int column);
void BindText(sqlite3_stmt* statement, int index, const std::string& text);

// The schema version of `db` in `found`; false with a one-line reason when
// it cannot be read or is past `newest` (a file of a newer program, which
// this one must neither read nor change).
[[nodiscard]] bool ReadSchemaVersion(sqlite3* db, int newest, int& found, std::string& error);

// The observation a row selected as time_ms, shop, item, state, price,
// stock, name holds.
[[nodiscard]] Observation ObservationFromRow(sqlite3_stmt* statement);

}  // namespace veltrane
