#include "history/HistoryStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "history/SqliteHandles.h"

namespace veltrane {
namespace {

// A history only in memory has a name of its own, so that the store's
// reading connections find it and two stores never share one.
std::string MemoryUri() {
  static std::atomic<int> next{0};
  return "file:veltrane-history-" + std::to_string(getpid()) + "-" + std::to_string(next++) +
         "?mode=memory&cache=shared";
}

bool IsMemory(const std::string& uri) { return uri.rfind("file:veltrane-history-", 0) == 0; }

Database OpenConnection(const std::string& uri, std::string& error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                    (IsMemory(uri) ? SQLITE_OPEN_URI : 0);
  const int rc = sqlite3_open_v2(uri.c_str(), &db, flags, nullptr);
  Database owned(db);
  if (rc != SQLITE_OK) {
    error = Why(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, HistoryStore::kBusyTimeoutMs);
  return owned;
}

// Made private before SQLite makes it with the umask's mode: the history
// says what the user watches.
bool MakePrivateFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

// The schema at kSchemaVersion: made on a new file, kept on one of this
// version, refused on one of a newer program (which this one cannot read).
bool PrepareSchema(sqlite3* db, int keepDays, std::int64_t nowMs, std::string& error) {
  int found = 0;
  if (!ReadSchemaVersion(db, HistoryStore::kSchemaVersion, found, error)) return false;
  // WAL: readers (a chart, `veltrane history`) never wait for the writer.
  // NORMAL: in WAL mode a crash of the machine may lose the last
  // transactions but never damages the file; a history can spare them, and
  // a watcher writing all day need not wait for the disk at each one.
  if (!Exec(db, "PRAGMA journal_mode=WAL") || !Exec(db, "PRAGMA synchronous=NORMAL") ||
      !Exec(db,
            "CREATE TABLE IF NOT EXISTS observations("
            "time_ms INTEGER NOT NULL, shop TEXT NOT NULL, item TEXT NOT NULL,"
            "state TEXT NOT NULL, price TEXT NOT NULL, stock TEXT NOT NULL, name TEXT NOT NULL);"
            "CREATE INDEX IF NOT EXISTS observations_by_item ON observations(shop, item, time_ms);"
            "PRAGMA user_version=1")) {
    error = Why(db);
    return false;
  }
  Statement old = Prepare(db, "DELETE FROM observations WHERE time_ms < ?");
  if (!old) {
    error = Why(db);
    return false;
  }
  sqlite3_bind_int64(old.get(), 1, nowMs - static_cast<std::int64_t>(keepDays) * 86'400'000);
  if (sqlite3_step(old.get()) != SQLITE_DONE) {
    error = Why(db);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<HistoryStore> HistoryStore::Open(const std::string& path, int keepDays,
                                                 std::int64_t nowMs, ErrorSink onError,
                                                 std::string& error) {
  const std::string uri = path.empty() ? MemoryUri() : path;
  if (!path.empty() && !MakePrivateFile(path, error)) return nullptr;
  Database db = OpenConnection(uri, error);
  if (!db || !PrepareSchema(db.get(), keepDays, nowMs, error)) return nullptr;
  return std::unique_ptr<HistoryStore>(new HistoryStore(uri, db.release(), std::move(onError)));
}

HistoryStore::HistoryStore(std::string uri, sqlite3* writer, ErrorSink onError)
    : uri_(std::move(uri)), writer_(writer), onError_(std::move(onError)) {
  writerThread_ = std::thread([this] {
    // Named, so that `top -H` shows what the history costs (and the
    // benchmark can measure it apart from the checks).
    (void)pthread_setname_np(pthread_self(), kWriterThreadName);
    WriterLoop();
  });
}

HistoryStore::~HistoryStore() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  writerThread_.join();
  sqlite3_close_v2(writer_);
}

void HistoryStore::Observe(const Observation& observation) {
  {
    std::lock_guard lock(mutex_);
    if (failed_ || closing_ || !filter_.Keep(observation)) return;
    if (queue_.size() >= kMostQueued) {
      queue_.pop_front();
      ++dropped_;
      ++written_;
    }
    queue_.push_back(observation);
    ++handedOver_;
  }
  changed_.notify_all();
}

void HistoryStore::Flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = handedOver_;
  flushing_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return written_ >= target || failed_; });
  flushing_ = false;
}

bool HistoryStore::Failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void HistoryStore::WriterLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
    if (queue_.empty()) return;  // closing, and nothing left
    changed_.wait_for(lock, std::chrono::milliseconds(kGatherMs),
                      [&] { return queue_.size() >= kBatchRows || closing_ || flushing_; });
    // Taken in one swap where it fits a batch: a check that hands over a
    // row meanwhile waits for the lock as briefly as can be.
    std::deque<Observation> batch;
    if (queue_.size() <= kBatchRows) {
      batch.swap(queue_);
    } else {
      while (batch.size() < kBatchRows) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    lock.unlock();
    const bool ok = WriteBatch(batch);
    lock.lock();
    written_ += batch.size();
    if (!ok) {
      failed_ = true;
      written_ += queue_.size();
      queue_.clear();
    }
    changed_.notify_all();
    if (!ok) return;
  }
}

bool HistoryStore::WriteBatch(const std::deque<Observation>& batch) {
  sqlite3* db = writer_;
  // IMMEDIATE: the write lock is taken at once (waiting out another writer
  // for up to the busy time-out) rather than half way through.
  bool ok = Exec(db, "BEGIN IMMEDIATE");
  Statement insert;
  if (ok) {
    insert = Prepare(db,
                     "INSERT INTO observations(time_ms, shop, item, state, price, stock, name) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)");
    ok = insert != nullptr;
  }
  for (std::size_t k = 0; ok && k < batch.size(); ++k) {
    const Observation& o = batch[k];
    sqlite3_bind_int64(insert.get(), 1, o.timeMs);
    sqlite3_bind_text(insert.get(), 2, ShopName(o.shop), -1, SQLITE_STATIC);
    BindText(insert.get(), 3, o.item);
    BindText(insert.get(), 4, o.state);
    BindText(insert.get(), 5, o.price);
    BindText(insert.get(), 6, o.stock);
    BindText(insert.get(), 7, o.name);
    ok = sqlite3_step(insert.get()) == SQLITE_DONE;
    sqlite3_reset(insert.get());
  }
  insert.reset();
  if (ok) ok = Exec(db, "COMMIT");
  if (ok) return true;
  const std::string why = Why(db);
  (void)Exec(db, "ROLLBACK");
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    dropped = dropped_;
  }
  if (onError_) {
    onError_(why + (dropped > 0 ? " (" + std::to_string(dropped) + " rows dropped before)"
                                : std::string()));
  }
  return false;
}

std::vector<Observation> HistoryStore::Rows(std::optional<Shop> shop, const std::string& item,
                                            std::int64_t sinceMs) const {
  std::vector<Observation> rows;
  std::string error;
  Database db = OpenConnection(uri_, error);
  if (!db) return rows;
  Statement select = Prepare(
      db.get(), shop ? "SELECT time_ms, shop, item, state, price, stock, name FROM observations "
                       "WHERE shop = ? AND item = ? AND time_ms >= ? ORDER BY time_ms, rowid"
                     : "SELECT time_ms, shop, item, state, price, stock, name FROM observations "
                       "WHERE time_ms >= ? ORDER BY time_ms, rowid");
  if (!select) return rows;
  int next = 1;
  if (shop) {
    sqlite3_bind_text(select.get(), next++, ShopName(*shop), -1, SQLITE_STATIC);
    BindText(select.get(), next++, item);
  }
  sqlite3_bind_int64(select.get(), next, sinceMs);
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    rows.push_back(ObservationFromRow(select.get()));
  }
  return rows;
}

}  // namespace veltrane
