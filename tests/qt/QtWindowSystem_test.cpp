/*
 * Checks both directions between a WindowModel and the Qt widgets that show it: edits in a widget
 * must be in the model at once, and changes made through the QtWindowSystem, even from another
 * thread, must reach the widgets. The fixture gives each test a fresh model, system and event
 * recorder, with the window already created. Where a change may arrive through the event loop, the
 * test pumps events with ProcessUntil before it looks at the widget; where it acts on a widget, it
 * checks the result straight away. The remaining tests cover the starting layout, a screenshot,
 * closing and text conversion.
 */
#include "platform/qt/QtWindowSystem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/qt/QtText.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

class CountingEvents : public WindowEvents {
 public:
  void OnWindowCreated() override { ++created; }
  void OnWindowDestroyed() override { ++destroyed; }
  // The comparison adds 1 for 按钮1 and 0 for any other button.
  void OnButtonClicked(Control button) override { clicked += button == Control::按钮1; }
  void OnLabelPressed(Control) override {}
  // Keeps the first number in order of arrival, so a test can check the sequence as well as the
  // count.
  void OnFeedback(Control, int first, int) override { feedback.push_back(first); }
  int created = 0;
  int destroyed = 0;
  int clicked = 0;
  std::vector<int> feedback;
};

class QtWindowTest : public ::testing::Test {
 protected:
  // The events are set before the window is created, otherwise the creation would go uncounted and
  // `created` would stay 0.
  QtWindowTest() : system(model) {
    system.SetEvents(&events);
    system.CreateWindow();
  }
  template <typename W>
  W* Widget(Control control) {
    // Gives null when the control is not a W. The callers dereference the result unchecked, so W
    // must match the control's real class.
    return qobject_cast<W*>(system.Window()->WidgetOf(control));
  }
  // Returns nothing: after 20 s it simply stops waiting, and the expectation that follows in the
  // test reports the failure.
  void ProcessUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The system is built on the model, so the model comes first: it is constructed earlier and
  // destroyed later.
  WindowModel model;
  QtWindowSystem system;
  CountingEvents events;
};

TEST_F(QtWindowTest, EveryControlAtItsPlaceWithItsDefault) {
  EXPECT_EQ(events.created, 1);
  EXPECT_EQ(system.Window()->windowTitle(), QStringLiteral("Veltrane"));
  for (const ControlLayout& layout : kControlLayouts) {
    SCOPED_TRACE(layout.name);
    QWidget* widget = system.Window()->WidgetOf(layout.control);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(layout.left, layout.top, layout.width, layout.height));
    // isVisible is true only if the window itself is shown, so this also proves that CreateWindow
    // shows it.
    EXPECT_EQ(widget->isVisible(), layout.control != Control::标签1);
  }
  EXPECT_EQ(Widget<QPlainTextEdit>(Control::编辑框1)->toPlainText(),
            QString::fromUtf8(kDefaultJdItems).replace("\r\n", "\n"));
  EXPECT_EQ(Widget<QLineEdit>(Control::编辑框3)->text(), QStringLiteral("1000"));
  EXPECT_TRUE(Widget<QCheckBox>(Control::选择框1)->isChecked());
  EXPECT_FALSE(Widget<QCheckBox>(Control::选择框3)->isChecked());
  EXPECT_EQ(Widget<QPushButton>(Control::按钮1)->text(), QString::fromUtf8("开始"));
}

TEST_F(QtWindowTest, UserEditsReachTheModelAtOnce) {
  // No events are handled between these edits and the checks, so an update that was merely queued
  // would fail the test.
  Widget<QLineEdit>(Control::编辑框3)->setText(QStringLiteral("250"));
  Widget<QPlainTextEdit>(Control::编辑框2)->setPlainText(QString::fromUtf8("1\n2"));
  Widget<QCheckBox>(Control::选择框2)->setChecked(false);
  EXPECT_EQ(model.Text(Control::编辑框3), "250");
  EXPECT_EQ(model.Text(Control::编辑框2), "1\r\n2");
  EXPECT_FALSE(model.IsChecked(Control::选择框2));
  Widget<QPushButton>(Control::按钮1)->click();
  EXPECT_EQ(events.clicked, 1);
}

TEST_F(QtWindowTest, ProgramChangesFromOtherThreadsReachTheWidgets) {
  std::thread other([&] {
    system.SetButtonCaption(Control::按钮1, SysText("停止"));
    for (int i = 0; i < 50; ++i) system.RaiseFeedback(Control::标签1, i, 0);
  });
  other.join();
  // The model answers at once; the widget follows on the window's thread.
  EXPECT_EQ(system.ButtonCaption(Control::按钮1), SysText("停止"));
  // The caption was set before the first feedback was raised, so waiting for the last feedback
  // covers the caption too.
  ProcessUntil([&] { return events.feedback.size() == 50; });
  EXPECT_EQ(Widget<QPushButton>(Control::按钮1)->text(), QString::fromUtf8("停止"));
  // ASSERT, because the loop below indexes up to 49.
  ASSERT_EQ(events.feedback.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(events.feedback[i], i);
}

TEST_F(QtWindowTest, ComboAndCanvas) {
  system.AddComboItem(Control::组合框1, SysText("北京"));
  system.AddComboItem(Control::组合框1, SysText("上海"));
  system.SelectComboItem(Control::组合框1, 1);
  // A combo box selects its first item by itself, at index 0. Index 1 therefore appears only once
  // the selection has arrived.
  ProcessUntil([&] { return Widget<QComboBox>(Control::组合框1)->currentIndex() == 1; });
  EXPECT_EQ(Widget<QComboBox>(Control::组合框1)->currentText(), QString::fromUtf8("上海"));
  system.AppendCanvasLine(Control::画板1, SysText("12:00:00：京东：商品名：X\r\n配送方式：京东"));
  auto* canvas = Widget<QPlainTextEdit>(Control::画板1);
  // An empty document already has one block. The first line of the message fills it and the line
  // break adds another, which makes 2.
  EXPECT_EQ(canvas->document()->blockCount(), 2)
      << "a line break inside a message starts a new line";
  EXPECT_EQ(canvas->document()->lastBlock().text(), QString::fromUtf8("配送方式：京东"));
}

TEST_F(QtWindowTest, ScreenshotOfTheStartWindow) {
  // Saved beside the test as an artifact for a look at fonts and layout.
  QImage shot = system.Window()->grab().toImage();
  // Holds at a device pixel ratio of 1; on a scaled display the grabbed image has more pixels than
  // the window's width.
  EXPECT_EQ(shot.width(), system.Window()->width());
  EXPECT_TRUE(shot.save(QStringLiteral("veltrane-window.png")));
}

TEST_F(QtWindowTest, ClosingTheWindowIsTheDestroyEvent) {
  // close() delivers the close event before it returns, so the count can be checked without
  // pumping events.
  system.Window()->close();
  EXPECT_EQ(events.destroyed, 1);
}

TEST(QtText, ConvertsLineBreaksAndEncoding) {
  // The Qt side separates lines with \n and the program's side with \r\n; the two checks convert
  // the same pair of lines in opposite directions.
  EXPECT_EQ(ToQString(SysText("甲\r\n乙")), QString::fromUtf8("甲\n乙"));
  EXPECT_EQ(FromQString(QString::fromUtf8("甲\n乙")), SysText("甲\r\n乙"));
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) {
  // Test discovery runs this binary at build time, where there is no display.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt picks its platform when the application is constructed, so the variable must be set before
  // this line.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
