#pragma once

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

#include "monitor/ItemBoard.h"
#include "platform/qt/MainWindow.h"

namespace veltrane {

// What the tray shows of a session: whether a run is going, and the board's
// counts.
struct TrayStatus {
  bool running = false;
  // Neither running nor stopped: the start/stop entry waits.
  bool changing = false;
  ItemBoard::Tally tally;
};

// The program's icon in the desktop's tray, where the desktop has one: its
// tooltip and picture tell whether a run is going and how many items are in
// stock (read from `status` every kPollMs, as the board's view reads the
// board; a tray that appears later gets the icon then); a click shows or hides the window; its menu
// shows or hides the window, starts or stops the run (as 开始/停止 does), sets whether closing the
// window hides it here ("关闭窗口时最小化到托盘", the window's own value, off unless chosen), and
// quits. Closing to the tray is offered only while `available` says the desktop shows a tray: a
// window hidden with no icon to bring it back would be lost. The window must outlive this object.
// Window's thread only.
class TrayIcon {
 public:
  static constexpr int kPollMs = 1000;

  // available: whether the desktop shows a tray (by default, as Qt finds
  // it; tests stand in for a desktop that has one).
  TrayIcon(MainWindow& window, std::function<TrayStatus()> status,
           std::function<bool()> available = &QSystemTrayIcon::isSystemTrayAvailable);
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon();

  // Reads the status now and brings the icon and the menu up to date.
  void Refresh();

  // The tooltip for a status (the window's text: Chinese, several lines).
  [[nodiscard]] static QString ToolTip(const TrayStatus& status);

  [[nodiscard]] QSystemTrayIcon& Icon() { return icon_; }
  [[nodiscard]] QMenu& Menu() { return menu_; }
  [[nodiscard]] QAction& ShowHideAction() { return *showHide_; }
  [[nodiscard]] QAction& StartStopAction() { return *startStop_; }
  [[nodiscard]] QAction& CloseToTrayAction() { return *closeToTray_; }
  [[nodiscard]] QAction& QuitAction() { return *quit_; }

 private:
  void ShowOrHide();
  [[nodiscard]] QIcon StatusIcon(const TrayStatus& status) const;

  MainWindow& window_;
  std::function<TrayStatus()> status_;
  std::function<bool()> available_;
  const QIcon base_;
  // The menu owns its actions; the icon only points at the menu, declared
  // before it so that it goes after.
  QMenu menu_;
  QAction* showHide_;
  QAction* startStop_;
  QAction* closeToTray_;
  QAction* quit_;
  QSystemTrayIcon icon_;
  QTimer poll_;
  // What the picture was last drawn for: redrawn only when it changes.
  bool drawnRunning_ = false;
  bool toldHidden_ = false;
  int drawnInStock_ = -1;
};

}  // namespace veltrane
