#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "monitor/WindowSystem.h"
#include "platform/qt/MainWindow.h"

namespace veltrane {

// The window system over Qt Widgets. A QApplication must exist before this
// object is made, and the thread that makes it is the window's thread.
// Calls posted from other threads are queued calls onto that thread, run in
// the order posted.
class QtWindowSystem final : public WindowSystem, private WindowModel::Listener {
 public:
  explicit QtWindowSystem(WindowModel& model);
  ~QtWindowSystem() override;

  // Creates and shows the window and delivers OnWindowCreated, without
  // running the loop (RunWindow does this first; tests call it alone).
  void CreateWindow();
  int RunWindow() override;

  [[nodiscard]] MainWindow* Window() { return window_.get(); }

  void AppendCanvasLine(Control canvas, std::string text) override;
  void PlayWav(const std::vector<std::uint8_t>& wav) override;
  void OpenInBrowser(const std::string& address) override;
  void EndProcess(int exitCode) override;
  void PostToWindowThread(std::function<void()> call) override;

  [[nodiscard]] bool IsWindowThread() const override;
  void DispatchPending() override;

 private:
  void ControlChanged(Control control) override;

  std::thread::id windowThread_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace veltrane
