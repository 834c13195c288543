// The window from the keyboard and through assistive technology: Tab and
// Shift+Tab go round the controls as they appear, Enter starts or stops
// from anywhere but the lists, the push hint answers Enter and Space, and
// every control has a Chinese name and description.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "RecordedEvents.h"
#include "monitor/ItemBoard.h"
#include "platform/qt/MainWindow.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

using testing::RecordedEvents;

class WindowKeyboard : public ::testing::Test {
 protected:
  WindowKeyboard() : window(model, [this] { return &events; }) {
    window.show();
    window.activateWindow();
  }

  [[nodiscard]] std::string FocusName() const {
    QWidget* focus = QApplication::focusWidget();
    return focus == nullptr ? "(none)" : focus->objectName().toStdString();
  }
  // The widgets the focus visits from the first one on, `steps` presses of
  // `key` in all.
  std::vector<std::string> Walk(Qt::Key key, int steps) {
    std::vector<std::string> names{FocusName()};
    for (int i = 0; i < steps; ++i) {
      QTest::keyClick(QApplication::focusWidget(), key,
                      key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
      names.push_back(FocusName());
    }
    return names;
  }

  WindowModel model;
  RecordedEvents events;
  MainWindow window;
};

// Top to bottom and left to right: the log, the two lists at its right,
// the row of numbers and switches, then the region, 开始, the key and the
// hint below.
const std::vector<std::string> kClassicOrder = {
    "画板1",   "编辑框1", "编辑框2", "编辑框3", "编辑框4",   "选择框1", "选择框2",
    "选择框3", "组合框1", "按钮1",   "编辑框5", "透明标签7", "画板1"};

TEST_F(WindowKeyboard, TabAndShiftTabGoRoundTheControlsInTheirVisualOrder) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const QString jdList =
      qobject_cast<QPlainTextEdit*>(window.WidgetOf(Control::编辑框1))->toPlainText();
  window.WidgetOf(Control::画板1)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(Walk(Qt::Key_Tab, 12), kClassicOrder);
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(window.WidgetOf(Control::编辑框1))->toPlainText(), jdList)
      << "Tab in a list moves on and types nothing";
  std::vector<std::string> back(kClassicOrder.rbegin(), kClassicOrder.rend());
  EXPECT_EQ(Walk(Qt::Key_Backtab, 12), back);

  // Enlarged, the board below the log comes right after it.
  window.resize(MainWindow::kClassicWidth + 300, MainWindow::kClassicHeight + 300);
  ASSERT_TRUE(testing::ProcessUntil([&] { return window.Board().isVisible(); }));
  window.WidgetOf(Control::画板1)->setFocus(Qt::TabFocusReason);
  const std::vector<std::string> enlarged = Walk(Qt::Key_Tab, 2);
  EXPECT_EQ(enlarged, (std::vector<std::string>{"画板1", "商品状态", "编辑框1"}));
}

TEST_F(WindowKeyboard, EnterStartsOrStopsFromAnyControlButTheLists) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const std::string& name : kClassicOrder) {
    SCOPED_TRACE(name);
    QWidget* widget = window.findChild<QWidget*>(QString::fromStdString(name));
    ASSERT_NE(widget, nullptr);
    widget->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(FocusName(), name);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      events.clicked.clear();
      events.pressed.clear();
      QTest::keyClick(widget, key);
      if (name == "编辑框1" || name == "编辑框2") {
        EXPECT_TRUE(events.clicked.empty()) << "Enter in a list starts a new line";
      } else if (name == "透明标签7") {
        EXPECT_TRUE(events.clicked.empty());
        EXPECT_EQ(events.pressed, std::vector<Control>{Control::透明标签7});
      } else {
        EXPECT_EQ(events.clicked, std::vector<Control>{Control::按钮1});
      }
    }
  }
  // A modifier makes it another key: Ctrl+Enter is not a click.
  events.clicked.clear();
  window.WidgetOf(Control::编辑框3)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(window.WidgetOf(Control::编辑框3), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(events.clicked.empty());
}

// In the board Enter is the keyboard's double click: it opens the current
// row's item page and never starts or stops a run.
TEST_F(WindowKeyboard, EnterInTheBoardOpensTheCurrentRow) {
  ItemBoard board;
  board.Watch({"5089253"}, {}, {"https://item.jd.com/5089253.html"});
  std::vector<std::string> opened;
  window.SetBoard(&board, [&](const std::string& link) { opened.push_back(link); });
  window.resize(MainWindow::kClassicWidth + 300, MainWindow::kClassicHeight + 300);
  ASSERT_TRUE(testing::ProcessUntil([&] { return window.Board().isVisible(); }));
  window.Board().Refresh();
  ASSERT_EQ(window.Board().model()->rowCount(), 1);
  window.Board().setFocus(Qt::TabFocusReason);
  QTest::keyClick(&window.Board(), Qt::Key_Return);
  EXPECT_TRUE(opened.empty()) << "no current row yet";
  window.Board().setCurrentIndex(window.Board().model()->index(0, 0));
  QTest::keyClick(&window.Board(), Qt::Key_Enter);
  EXPECT_EQ(opened, std::vector<std::string>{"https://item.jd.com/5089253.html"});
  EXPECT_TRUE(events.clicked.empty());
  window.SetBoard(nullptr, nullptr);
}

TEST_F(WindowKeyboard, ThePushHintIsReachedAndPressedByKeyboard) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.WidgetOf(Control::编辑框5)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(window.WidgetOf(Control::编辑框5), Qt::Key_Tab);
  ASSERT_EQ(FocusName(), "透明标签7");
  QWidget* hint = window.WidgetOf(Control::透明标签7);
  QTest::keyClick(hint, Qt::Key_Space);
  QTest::keyClick(hint, Qt::Key_A);
  EXPECT_EQ(events.pressed, std::vector<Control>{Control::透明标签7})
      << "Space presses it, A does not";

  // For a look at the focused hint's outline.
  const QImage shot = window.grab().toImage();
  if (const char* dir = std::getenv("VELTRANE_SCREENSHOT_DIR")) {
    EXPECT_TRUE(shot.save(QString::fromUtf8(dir) + QStringLiteral("/window-hint-focus.png")));
  }
}

bool HasChinese(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  return false;
}

TEST_F(WindowKeyboard, EveryControlHasAChineseNameAndDescription) {
  std::vector<QWidget*> widgets;
  for (const ControlLayout& layout : kControlLayouts)
    if (layout.control != kLogFeedbackLabel) widgets.push_back(window.WidgetOf(layout.control));
  widgets.push_back(&window.Board());
  for (QWidget* widget : widgets) {
    SCOPED_TRACE(widget->objectName().toStdString());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr);
    const QString name = accessible->text(QAccessible::Name);
    const QString description = accessible->text(QAccessible::Description);
    EXPECT_TRUE(HasChinese(name)) << name.toStdString();
    EXPECT_TRUE(HasChinese(description)) << description.toStdString();
  }
  // The button's name is what it does now.
  QAccessibleInterface* button =
      QAccessible::queryAccessibleInterface(window.WidgetOf(kStartStopButton));
  EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8("开始"));
  model.SetText(kStartStopButton, SysText("停止"));
  window.Refresh(kStartStopButton);
  EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8("停止"));
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) { return veltrane::testing::RunWindowTests(argc, argv); }
