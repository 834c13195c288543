#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <thread>

#include "monitor/WindowSystem.h"
#include "platform/qt/DesktopNotifier.h"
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

  // The item board the window shows (the session's, once it exists); a
  // double click on a row opens the row's link in the browser, http and
  // https only, as a notification's click does. The board must outlive the
  // window or be replaced (nullptr) first. Window's thread.
  void SetBoard(const ItemBoard* board);
  [[nodiscard]] DesktopNotifier& Notifier() { return *notifier_; }

  // Runs on the window's thread when the user closes the window, before the
  // destroyed event (which ends the process). Set before CreateWindow.
  void SetOnClosing(std::function<void()> onClosing) { onClosing_ = std::move(onClosing); }
  // Runs on the window's thread once the window has been made, before it is
  // shown (a remembered size is applied there, so the window never shows
  // at another first). Set before CreateWindow.
  void SetOnMade(std::function<void(MainWindow&)> onMade) { onMade_ = std::move(onMade); }

  void AppendCanvasLine(Control canvas, std::string text) override;
  void PlayWav(const std::vector<std::uint8_t>& wav) override;
  void OpenInBrowser(const std::string& address) override;
  void ShowDesktopNotification(const std::string& title, const std::string& link) override;
  void EndProcess(int exitCode) override;
  void PostToWindowThread(std::function<void()> call) override;

  [[nodiscard]] bool IsWindowThread() const override;
  void DispatchPending() override;

 private:
  void ControlChanged(Control control) override;

  std::thread::id windowThread_;
  // Hands a shop's link (system text) to the browser if it is http or https.
  void OpenShopLink(const std::string& link);

  std::function<void()> onClosing_;
  std::function<void(MainWindow&)> onMade_;
  const ItemBoard* board_ = nullptr;
  std::unique_ptr<DesktopNotifier> notifier_;
  std::unique_ptr<MainWindow> window_;
  // Posted calls are delivered in this object's name: destroyed first, it
  // takes the calls still pending with it, so none runs on a window system
  // that is gone.
  QObject calls_;
};

}  // namespace veltrane
