#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/Observation.h"
#include "history/ObservationFilter.h"

struct sqlite3;

namespace veltrane {

// The history of every watched item, kept in an SQLite file (the system's
// libsqlite3) so that a chart and `veltrane history` can show it later.
//
// Writing never holds a check: Observe only hands the observation (when the
// filter keeps it) to a queue; a writer thread of the store's own takes the
// queue in batches, one transaction each, into a file in WAL mode with a busy
// time-out, so that two programs writing the same file take turns and lose
// nothing. A file that cannot be opened, is damaged or comes from a newer
// program gives no store (Open says why); a write that fails later (the disk
// full, the file locked by another program for longer than the time-out)
// is told once to `onError`, and the store keeps nothing more.
//
// The schema carries its version (PRAGMA user_version): made at the first
// open, left as it is by the same version. Rows older than `keepDays` go when
// the store is opened.
//
// Threads: Observe and Rows from any thread; the store is made and destroyed
// on one (the destructor writes what is queued, then joins the writer).
class HistoryStore {
 public:
  using ErrorSink = std::function<void(const std::string& utf8Reason)>;
  static constexpr int kSchemaVersion = 1;
  static constexpr int kBusyTimeoutMs = 5000;
  // The writer thread's name (at most 15 characters, as Linux keeps them).
  static constexpr const char* kWriterThreadName = "vt-history";
  // Rows waiting for the writer; past this the oldest go, counted in the
  // reason the sink is told. A writer that far behind is a disk in trouble.
  static constexpr std::size_t kMostQueued = 100'000;
  // Rows in one transaction at most.
  static constexpr std::size_t kBatchRows = 1000;
  // How long the writer lets rows gather after the first one arrives, so
  // that a steady trickle of changes costs a few transactions a second
  // rather than one a row. What a crash can lose at most.
  static constexpr int kGatherMs = 250;

  // `path`: the file, made private (0600) when it is new; empty: a history
  // in memory only, gone with the store. `nowMs` is the clock the retention
  // counts from. nullptr, with a one-line reason in `error`, when no store
  // can be had.
  [[nodiscard]] static std::unique_ptr<HistoryStore> Open(const std::string& path, int keepDays,
                                                          std::int64_t nowMs, ErrorSink onError,
                                                          std::string& error);
  ~HistoryStore();
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  // Keeps the observation when the filter says so. Never waits on the disk.
  void Observe(const Observation& observation);
  // Waits until everything handed over so far is written (or the store has
  // failed). For tests and the end of a program.
  void Flush();
  // The kept rows of one item (`shop` and `item` given) or of every item
  // (`shop` empty), at or after `sinceMs`, oldest first. Read on a
  // connection of the caller's own, so a long read never holds the writer.
  [[nodiscard]] std::vector<Observation> Rows(std::optional<Shop> shop, const std::string& item,
                                              std::int64_t sinceMs) const;
  [[nodiscard]] bool Failed() const;

 private:
  HistoryStore(std::string uri, sqlite3* writer, ErrorSink onError);
  void WriterLoop();
  // Writes one batch; false (and the sink told) when the file refused it.
  bool WriteBatch(const std::deque<Observation>& batch);

  const std::string uri_;
  sqlite3* writer_;  // used by the writer thread only, once Open returned
  ErrorSink onError_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  ObservationFilter filter_;       // guarded by mutex_
  std::deque<Observation> queue_;  // guarded by mutex_
  std::size_t dropped_ = 0;        // guarded by mutex_
  std::uint64_t handedOver_ = 0;   // guarded by mutex_
  std::uint64_t written_ = 0;      // guarded by mutex_ (written or given up)
  bool failed_ = false;            // guarded by mutex_
  bool closing_ = false;           // guarded by mutex_
  bool flushing_ = false;          // guarded by mutex_: a Flush waits, gather no longer
  std::thread writerThread_;       // last: started when everything above exists
};

}  // namespace veltrane
