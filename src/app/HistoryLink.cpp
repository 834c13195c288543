/*
 * Feeds a session's item board into a HistoryStore. Attach wraps the session's creation callback,
 * Open then opens the store and sets the observer, and each row observed after that is converted
 * and stored. Failures come back through failure_: the store's callback records the first reason,
 * the next observed row logs it once, and the destructor prints one that was never logged.
 */
#include "app/HistoryLink.h"

#include <cstdio>

#include "history/HistoryReader.h"
#include "monitor/EventLog.h"
#include "settings/AtomicFile.h"
#include "settings/WindowStateFile.h"
#include "text/Encoding.h"
#include "text/LogField.h"

namespace veltrane {
namespace {

std::string HistoryOffLine(const std::string& utf8Reason) {
  return SysText("历史记录已停用：") + LogField(SysText(utf8Reason));
}

}  // namespace

Observation ObservationOf(const BoardRow& row) {
  Observation o;
  // A row not checked yet gets time 0.
  o.timeMs = row.lastCheck ? row.lastCheck->time_since_epoch().count() : 0;
  o.shop = row.shop;
  o.item = row.id;
  o.state = ItemStateName(row.state);
  o.price = Utf8FromGbk(row.price);
  o.stock = Utf8FromGbk(row.stock);
  o.name = Utf8FromGbk(row.name);
  return o;
}

HistoryLink::HistoryLink(std::string path, int keepDays, std::string unavailable)
    : path_(std::move(path)), keepDays_(keepDays), unavailable_(std::move(unavailable)) {}

HistoryLink::~HistoryLink() {
  // The last rows go to the disk now; a failure no log can show any more
  // goes to standard error.
  store_.reset();
  // Locked only after the store is gone: its failure callback takes the same mutex, so holding it
  // during reset() could deadlock.
  std::lock_guard lock(mutex_);
  if (!failure_.empty() && !failureLogged_)
    std::fprintf(stderr, "veltrane: the history is off: %s\n", failure_.c_str());
}

void HistoryLink::Attach(SessionSetup& setup) {
  setup.onCreated = [this, then = std::move(setup.onCreated)](MonitorSession& session) {
    Open(session);
    if (then) then(session);
  };
}

void HistoryLink::Open(MonitorSession& session) {
  if (!unavailable_.empty()) {
    WriteLog(session, HistoryOffLine(unavailable_));
    return;
  }
  std::string error;
  store_ = HistoryStore::Open(
      path_, keepDays_, Now().time_since_epoch().count(),
      [this](const std::string& reason) {
        std::lock_guard lock(mutex_);
        if (failure_.empty()) failure_ = reason;
      },
      error);
  if (!store_) {
    WriteLog(session, HistoryOffLine(error));
    return;
  }
  // Set only once the store is open, so the observer can use store_ without a null test.
  session.board.SetObserver([this, &session](const BoardRow& row) {
    store_->Observe(ObservationOf(row));
    LogFailure(session);
  });
}

void HistoryLink::LogFailure(MonitorSession& session) {
  std::string reason;
  {
    std::lock_guard lock(mutex_);
    if (failure_.empty() || failureLogged_) return;
    failureLogged_ = true;
    reason = failure_;
  }
  // Written after the lock is released, so the store's callback never waits for the log.
  WriteLog(session, HistoryOffLine(reason));
}

// The caller must hand the reason on with an empty result, since HistoryLink takes an empty path
// alone for a history in memory.
std::string PrepareHistoryPath(std::string& error) {
  const std::optional<std::filesystem::path> path = DefaultHistoryPath();
  if (!path) {
    error = "neither XDG_STATE_HOME nor HOME is set";
    return {};
  }
  if (!MakePrivateFolders(path->parent_path(), error)) return {};
  // What the user watched is theirs alone, as the window state is.
  if (std::optional<std::string> why = UnsafeStatePlace(path->string())) {
    error = *why;
    return {};
  }
  return path->string();
}

}  // namespace veltrane
