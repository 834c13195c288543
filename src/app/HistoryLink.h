#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "history/HistoryStore.h"
#include "monitor/SessionSetup.h"

namespace veltrane {

// Keeps the history of a program's runs: the session's item board tells
// the store of every row a check changed, and the store keeps what is
// worth a row. The board and the store never know of each other.
//
// The store is opened as the session is made, so that the window's log can
// say why when it cannot be. A store that fails later (a locked or full
// disk) turns the history off for the rest of the program, with one line in
// the log at the next check. Lives longer than the session it is attached
// to (the store's last rows are written when the link goes).
class HistoryLink {
 public:
  // `path`: the history file; empty: a history in memory only (the demo).
  // `unavailable`: why there can be no history file (the log says so as
  // the session is made), or empty.
  HistoryLink(std::string path, int keepDays, std::string unavailable = {});
  ~HistoryLink();
  HistoryLink(const HistoryLink&) = delete;
  HistoryLink& operator=(const HistoryLink&) = delete;

  // Chains onto setup.onCreated: opens the store and sets the board's
  // observer.
  void Attach(SessionSetup& setup);

 private:
  void Open(MonitorSession& session);
  // The store's failure, once, in the session's log. Worker thread.
  void LogFailure(MonitorSession& session);

  const std::string path_;
  const int keepDays_;
  const std::string unavailable_;
  std::unique_ptr<HistoryStore> store_;
  std::mutex mutex_;
  std::string failure_;         // guarded by mutex_; told by the store's writer
  bool failureLogged_ = false;  // guarded by mutex_
};

// What the history keeps of a board row: its check's time, the state's
// name, the texts as UTF-8.
[[nodiscard]] Observation ObservationOf(const BoardRow& row);

// The history file the program keeps, made ready: its folder made private
// when missing. Empty, with a one-line reason in `error`, when there is no
// state folder or it is not the user's alone.
[[nodiscard]] std::string PrepareHistoryPath(std::string& error);

}  // namespace veltrane
