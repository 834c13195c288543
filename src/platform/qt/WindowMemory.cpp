#include "platform/qt/WindowMemory.h"

#include <QEventLoop>
#include <QTimer>

#include "monitor/ControlValuesOnModel.h"
#include "monitor/EventLog.h"
#include "monitor/MonitorSession.h"
#include "settings/PrintablePath.h"
#include "settings/WindowStateFile.h"
#include "text/Encoding.h"

namespace veltrane {

struct WindowMemory::Keyring {
  // The first read has not answered yet: an empty box then says nothing
  // about the key the user wants.
  bool reading = false;
  // A change was asked for before that answer: the answer is stale.
  bool overtaken = false;
  // What the keyring holds as far as this window knows (empty: no key).
  std::optional<std::string> holds;
  // It failed once: it is not asked again, and the key is not remembered.
  bool broken = false;
  bool warned = false;
  int pending = 0;
  std::function<void()> onSettled;
};

WindowMemory::WindowMemory(WindowModel& model, QtWindowSystem& window,
                           std::optional<std::string> statePath, SecretStore& secrets)
    : model_(model),
      window_(window),
      statePath_(std::move(statePath)),
      secrets_(secrets),
      keyring_(std::make_shared<Keyring>()) {}

WindowMemory::~WindowMemory() = default;

void WindowMemory::Restore(const ControlValues& commandLine) {
  commandLine_ = commandLine;
  if (statePath_) {
    std::string error;
    if (const std::optional<std::string> unsafe = UnsafeStatePlace(*statePath_)) {
      // Another user could have planted what it holds, or read what would
      // be written there: the defaults hold, and nothing is saved.
      placeError_ = "window state " + PrintablePath(*statePath_) + ": " + *unsafe;
    } else if (!LoadWindowState(*statePath_, saved_, error)) {
      loadError_ = error;
    }
  }
  ApplyControlValues(model_, saved_);
  ApplyControlValues(model_, commandLine_);
  if (commandLine_.pushKey) return;
  keyring_->reading = true;
  std::weak_ptr<Keyring> weak = keyring_;
  secrets_.Read([this, weak](SecretStore::Found found, const std::string& key) {
    const std::shared_ptr<Keyring> k = weak.lock();
    if (!k) return;
    k->reading = false;
    if (found == SecretStore::Found::kNoKeyring) {
      k->broken = true;
      return;
    }
    if (k->overtaken) return;
    k->holds = found == SecretStore::Found::kKey ? key : std::string();
    // A key the user typed meanwhile wins.
    if (found == SecretStore::Found::kKey && model_.Text(Control::编辑框5).empty())
      model_.SetText(Control::编辑框5, GbkFromUtf8(key));
  });
}

void WindowMemory::OnWindowMade(MainWindow& window) { window.ApplyWindowValues(saved_); }

void WindowMemory::OnWindowCreated(MonitorSession& session) {
  session_ = &session;
  ApplyRegionValue(model_, saved_);
  ApplyRegionValue(model_, commandLine_);
  if (!loadError_.empty()) Log("窗口设置文件已损坏，已忽略：", loadError_);
  if (!placeError_.empty()) Log("窗口设置文件的位置不安全，不读也不写：", placeError_);
}

void WindowMemory::Save() {
  SaveValues();
  SaveKey();
}

void WindowMemory::SaveBeforeClose() {
  // A second close while the first one waits ends the process at once.
  if (closing_) return;
  closing_ = true;
  Save();
  if (keyring_->pending == 0) return;
  QEventLoop loop;
  QTimer::singleShot(kCloseWaitMs, &loop, &QEventLoop::quit);
  keyring_->onSettled = [&loop] { loop.quit(); };
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  keyring_->onSettled = nullptr;
}

void WindowMemory::SaveValues() {
  if (!statePath_ || !placeError_.empty()) return;
  ControlValues values = WindowStateFromModel(model_);
  // Without a window (yet), what was saved before stays.
  values.windowWidth = saved_.windowWidth;
  values.windowHeight = saved_.windowHeight;
  values.boardColumnWidths = saved_.boardColumnWidths;
  values.closeToTray = saved_.closeToTray;
  if (const MainWindow* window = window_.Window()) window->ReadWindowValues(values);
  std::string error;
  if (SaveWindowState(values, *statePath_, error) || saveFailureLogged_) return;
  saveFailureLogged_ = true;
  Log("窗口设置未能保存：", error);
}

void WindowMemory::SaveKey() {
  Keyring& k = *keyring_;
  const std::string key = Utf8FromGbk(model_.Text(Control::编辑框5));
  if (k.broken) {
    if (!key.empty()) WarnNoKeyring();
    return;
  }
  if (key.empty()) {
    // The stored key has not been shown yet, or there is none to remove.
    if (k.reading || (k.holds && k.holds->empty())) return;
    ChangeKey(false, key);
  } else if (k.holds != key) {
    ChangeKey(true, key);
  }
}

void WindowMemory::ChangeKey(bool write, const std::string& key) {
  Keyring& k = *keyring_;
  if (k.reading) k.overtaken = true;
  k.holds = write ? key : std::string();
  ++k.pending;
  std::weak_ptr<Keyring> weak = keyring_;
  auto done = [this, weak](bool changed) {
    const std::shared_ptr<Keyring> k = weak.lock();
    if (!k) return;
    --k->pending;
    if (!changed) {
      k->broken = true;
      k->holds.reset();
      WarnNoKeyring();
    }
    if (k->pending == 0 && k->onSettled) k->onSettled();
  };
  if (write) {
    secrets_.Write(key, std::move(done));
  } else {
    secrets_.Remove(std::move(done));
  }
}

void WindowMemory::WarnNoKeyring() {
  if (keyring_->warned) return;
  keyring_->warned = true;
  Log("桌面密钥环不可用，SCKEY 不会被记住", {});
}

void WindowMemory::Log(const char* utf8Message, const std::string& reason) {
  if (session_ == nullptr) return;
  WriteLog(*session_, SysText(std::string(utf8Message) + reason));
}

}  // namespace veltrane
