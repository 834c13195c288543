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

#include "monitor/WindowEvents.h"
#include "monitor/WindowModel.h"
#include "platform/qt/HintLabel.h"
#include "platform/qt/WavPlayer.h"

namespace veltrane {

// The main window's widgets, laid out as the window model's layout says. The
// widgets only show the model: every user edit is written to the model at
// once, and the program's changes come back through Refresh. Window's thread
// only.
class MainWindow : public QWidget {
 public:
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

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Place(QWidget& widget, Control control);
  void WireUserEdits();

  WindowModel& model_;
  std::function<WindowEvents*()> events_;
  std::function<void()> onClosing_;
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
  WavPlayer player_;
};

}  // namespace veltrane
