#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "monitor/WindowModel.h"
#include "platform/qt/QtWindowSystem.h"
#include "platform/qt/SecretStore.h"
#include "settings/ControlValues.h"

namespace veltrane {

class MonitorSession;

// What the window remembers between two starts of the program: the values
// of its controls, its size and the board's column widths in the window
// state file, the push key in the keyring.
// The order at the start is the layout's defaults, then the saved values,
// then the command line's. A damaged state file and a failed save each give
// one line in the window's log and change nothing else; a state file or
// folder that is not the user's alone (UnsafeStatePlace) gives one line and
// is neither read nor written; without a keyring
// the key is not remembered (one line in the log, the first time a key
// would have been kept). Window's thread only.
class WindowMemory {
 public:
  // How long the close waits at most for the keyring to take the key.
  static constexpr int kCloseWaitMs = 20'000;

  // statePath: nullopt where there is no folder to keep it in (no HOME);
  // the values are then neither saved nor restored. The model, the window
  // system and the store must outlive this object.
  WindowMemory(WindowModel& model, QtWindowSystem& window, std::optional<std::string> statePath,
               SecretStore& secrets);
  ~WindowMemory();
  WindowMemory(const WindowMemory&) = delete;
  WindowMemory& operator=(const WindowMemory&) = delete;

  // Before the window is created: the saved values and then the command
  // line's go to the controls; unless the command line gave a key, the
  // keyring is asked for one, and its answer fills an empty key box.
  void Restore(const ControlValues& commandLine);
  // Once the window is made, before it is shown: its saved size and the
  // board's saved column widths.
  void OnWindowMade(MainWindow& window);
  // Right after the created event has filled the region box: the saved
  // region and then the command line's; the log line of a damaged file.
  void OnWindowCreated(MonitorSession& session);
  // When a run starts: the values to the file, the key to the keyring (an
  // emptied box removes it), without waiting for the keyring.
  void Save();
  // When the window closes: as Save, then the window's events are handled
  // (user input excepted) until the keyring has answered, for at most
  // kCloseWaitMs, because the process ends right after.
  void SaveBeforeClose();

 private:
  struct Keyring;

  void SaveValues();
  void SaveKey();
  void ChangeKey(bool write, const std::string& key);
  void WarnNoKeyring();
  void Log(const char* utf8Message, const std::string& reason);

  WindowModel& model_;
  QtWindowSystem& window_;
  const std::optional<std::string> statePath_;
  SecretStore& secrets_;
  ControlValues saved_;
  ControlValues commandLine_;
  std::string loadError_;
  // The state's folder or file is not the user's alone: not read, not written.
  std::string placeError_;
  MonitorSession* session_ = nullptr;
  bool saveFailureLogged_ = false;
  bool closing_ = false;
  // Shared with the keyring's answers, which find it gone (and this object
  // with it) when they come too late.
  std::shared_ptr<Keyring> keyring_;
};

}  // namespace veltrane
