#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

#include "monitor/ItemBoard.h"
#include "monitor/WindowEvents.h"
#include "monitor/WindowModel.h"
#include "platform/qt/BoardView.h"
#include "platform/qt/HintLabel.h"
#include "platform/qt/WavPlayer.h"
#include "settings/ControlValues.h"

namespace veltrane {

// The main window's widgets, laid out as the window model's layout says. The
// widgets only show the model: every user edit is written to the model at
// once, and the program's changes come back through Refresh. Window's thread
// only.
//
// The window opens at its classic size, which is also its smallest, and
// there every control sits where the layout puts it. Enlarged, the log and
// the two lists take the extra width and height (the lists keep their
// width at the right edge), the controls below them keep their places
// relative to the bottom edge, and once the window is kBoardMinHeight
// taller than its classic size the item board takes a pane below the log:
// all the extra height up to kBoardFullHeight, half of what lies beyond.
class MainWindow : public QWidget {
 public:
  // The client area at the classic size.
  static constexpr int kClassicWidth = kMainWindowLayout.width - 10;
  static constexpr int kClassicHeight = kMainWindowLayout.height - 22;
  static constexpr int kBoardMinHeight = 100;   // a heading and about four rows
  static constexpr int kBoardFullHeight = 240;  // then the log grows again
  static constexpr int kBoardGap = 4;

  // The board pane's height in a client area `extraHeight` pixels taller
  // than the classic one; 0 where the board is not shown.
  [[nodiscard]] static int BoardHeight(int extraHeight);

  // events: where clicks and the close go; read at each event. onClosing
  // (may be empty): runs when the user closes the window, before the close
  // goes to the events.
  MainWindow(WindowModel& model, std::function<WindowEvents*()> events,
             std::function<void()> onClosing = {});

  // Brings one control's widget up to date with the model.
  void Refresh(Control control);
  // Adds a log text to the canvas; a text with line breaks becomes several
  // lines, and the newest line stays in view.
  void AppendLog(const std::string& systemText);
  bool PlaySound(const std::vector<std::uint8_t>& wav) { return player_.Play(wav); }

  [[nodiscard]] QWidget* WidgetOf(Control control);

  // The widgets Tab visits, in that order: as they appear on the window, top
  // to bottom and left to right (the log, the board, the lists, then the
  // rows of controls below).
  [[nodiscard]] std::vector<QWidget*> TabOrder();

  // The item board to show, and what a double click on a row hands its link
  // to (see BoardView::SetBoard); nullptr: none.
  void SetBoard(const ItemBoard* board, std::function<void(const std::string&)> open) {
    board_.SetBoard(board, std::move(open));
  }
  [[nodiscard]] BoardView& Board() { return board_; }

  // Clicks 开始/停止, as a click of the mouse or Enter does.
  void ClickStartStop() { startStop_.click(); }

  // Whether closing the window hides it in the tray instead of ending the
  // program (off until chosen). It hides only when `closingToTray` (set by
  // the tray; nullptr: no tray) answers true at the close, so a window is
  // never hidden where no tray icon can bring it back.
  void SetCloseToTray(bool on) { closeToTray_ = on; }
  [[nodiscard]] bool CloseToTray() const { return closeToTray_; }
  void SetClosingToTray(std::function<bool()> closingToTray) {
    closingToTray_ = std::move(closingToTray);
  }
  // Closes the window and so ends the program, whatever closing to the
  // tray says (the tray menu's 退出).
  void Quit();

  // The window's own remembered values: its size (the size it returns to
  // when it is maximised), the board's column widths, each kept within the
  // state file's bounds, and closing to the tray.
  void ReadWindowValues(ControlValues& values) const;
  // Applies the values given: the size is kept within the classic size and
  // the screen's room, each width within what the board's heading allows.
  void ApplyWindowValues(const ControlValues& values);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Enter or Return that no control took (every one but the lists, the
  // board and the hint leaves it) clicks 开始/停止, as a dialog's default
  // button would.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Place(QWidget& widget, Control control);
  // Puts every control where the client area's size says (see above).
  void Arrange();
  void WireUserEdits();
  // Tab order, the lists' Tab, and a name and description for assistive
  // technology on every control (the board names itself).
  void SetUpKeyboardAndAccessibility();

  WindowModel& model_;
  std::function<WindowEvents*()> events_;
  std::function<void()> onClosing_;
  std::function<bool()> closingToTray_;
  bool closeToTray_ = false;
  bool quitting_ = false;
  // Members by value: each is a child of this window and leaves the window's
  // child list in its own destructor, before the window's.
  QPlainTextEdit canvas_;
  QLabel jdHeading_;
  QPlainTextEdit jdItems_;
  QLabel tmallHeading_;
  QPlainTextEdit tmallItems_;
  QLabel feedbackLabel_;
  QLabel intervalCaption_;
  QLineEdit interval_;
  QLabel intervalUnit_;
  QLabel threadsCaption_;
  QLineEdit threads_;
  QCheckBox openBrowser_;
  QCheckBox playSound_;
  QCheckBox sendPush_;
  QComboBox region_;
  QPushButton startStop_;
  QLabel pushKeyCaption_;
  QLineEdit pushKey_;
  HintLabel pushHint_;
  BoardView board_;
  WavPlayer player_;
};

}  // namespace veltrane
