#pragma once

#include <memory>
#include <optional>
#include <string>

#include "monitor/MonitorSession.h"
#include "monitor/SessionSetup.h"
#include "platform/qt/QtWindowSystem.h"
#include "platform/qt/SecretStore.h"
#include "platform/qt/TrayIcon.h"
#include "platform/qt/WindowMemory.h"

namespace veltrane {

// The window's model, window system, memory and session, wired as the
// program runs them: the remembered values and the command line's on the
// controls before the window exists (the remembered size and column widths
// once it is made), a save when a run starts and when the window closes,
// the session's item board in the window, and the tray icon over the
// window and the session. A QApplication must exist; make it on the window's
// thread, then call Window().CreateWindow(). The store must outlive this object.
class WindowFront {
 public:
  WindowFront(const SessionSetup& setup, std::optional<std::string> statePath,
              SecretStore& secrets);
  ~WindowFront();
  WindowFront(const WindowFront&) = delete;
  WindowFront& operator=(const WindowFront&) = delete;

  [[nodiscard]] WindowModel& Model() { return model_; }
  [[nodiscard]] QtWindowSystem& Window() { return window_; }
  [[nodiscard]] MonitorSession& Session() { return *session_; }
  // Made with the window; null before.
  [[nodiscard]] TrayIcon* Tray() { return tray_.get(); }

 private:
  void MakeTray(MainWindow& window);

  WindowModel model_;
  QtWindowSystem window_;
  WindowMemory memory_;
  std::function<void(MonitorSession&)> onCreated_;
  // Last but the tray: it stops its run before the rest goes.
  std::optional<MonitorSession> session_;
  // Reads the session and drives the window: goes first.
  std::unique_ptr<TrayIcon> tray_;
};

}  // namespace veltrane
