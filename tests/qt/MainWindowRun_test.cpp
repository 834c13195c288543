// The real window with the real handlers: every control at its default, and
// the start/stop button running a monitoring run. Runs under Xvfb in the test
// script (and offscreen where no display exists).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "QtTestSupport.h"
#include "monitor/MonitorSession.h"
#include "monitor/WindowHandlers.h"
#include "platform/qt/QtWindowSystem.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

std::atomic<long> probesRun{0};

void QuickProbe(std::intptr_t, std::intptr_t) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ++probesRun;
}

class MainWindowRun : public ::testing::Test {
 protected:
  MainWindowRun() : system(model), session(system, Settings{}, {&QuickProbe, &QuickProbe}) {
    system.CreateWindow();
  }
  template <typename W>
  W* Widget(Control control) {
    return qobject_cast<W*>(system.Window()->WidgetOf(control));
  }
  bool ProcessUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  QString ButtonText() { return Widget<QPushButton>(Control::按钮1)->text(); }

  WindowModel model;
  QtWindowSystem system;
  MonitorSession session;
};

TEST_F(MainWindowRun, ShowsEveryControlWithItsDefault) {
  QWidget* window = system.Window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltrane"));
  EXPECT_EQ(window->pos(), QPoint(50, 50));
  for (const ControlLayout& layout : kControlLayouts) {
    SCOPED_TRACE(layout.name);
    QWidget* widget = system.Window()->WidgetOf(layout.control);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(layout.left, layout.top, layout.width, layout.height));
  }
  auto* region = Widget<QComboBox>(Control::组合框1);
  ASSERT_EQ(region->count(), 31);
  EXPECT_EQ(region->itemText(0), QString::fromUtf8("北京"));
  EXPECT_EQ(region->itemText(30), QString::fromUtf8("新疆"));
  EXPECT_EQ(region->currentIndex(), 0);
  EXPECT_EQ(Widget<QLineEdit>(Control::编辑框3)->text(), QStringLiteral("1000"));
  EXPECT_EQ(Widget<QLineEdit>(Control::编辑框4)->text(), QStringLiteral("5"));
  EXPECT_TRUE(Widget<QLineEdit>(Control::编辑框5)->text().isEmpty());
  EXPECT_EQ(Widget<QPlainTextEdit>(Control::编辑框2)->toPlainText().split('\n').size(), 7);
  EXPECT_TRUE(Widget<QCheckBox>(Control::选择框1)->isChecked());
  EXPECT_TRUE(Widget<QCheckBox>(Control::选择框2)->isChecked());
  EXPECT_FALSE(Widget<QCheckBox>(Control::选择框3)->isChecked());
  EXPECT_EQ(ButtonText(), QString::fromUtf8("开始"));
  EXPECT_FALSE(system.Window()->WidgetOf(Control::标签1)->isVisible());
}

TEST_F(MainWindowRun, ButtonStartsAndStopsARun) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(system.Window()));
  auto* button = Widget<QPushButton>(Control::按钮1);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(ProcessUntil([&] { return ButtonText() == QString::fromUtf8("停止"); }));
  EXPECT_TRUE(session.run.IsHandingOut());
  // Let the run hand out work and log its first cycles.
  ASSERT_TRUE(ProcessUntil([&] { return session.taskPool.ThreadCount() == 5; }));
  QTest::qWait(300);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(ProcessUntil([&] { return ButtonText() == QString::fromUtf8("开始"); }));
  EXPECT_FALSE(session.run.IsHandingOut());
  EXPECT_EQ(session.taskPool.GetState(), TaskPool::kStopped);

  // Saved beside the test, and where the test script asks, for a look at the
  // window with a log.
  QImage shot = system.Window()->grab().toImage();
  EXPECT_TRUE(shot.save(QStringLiteral("veltrane-window-run.png")));
  if (const char* dir = std::getenv("VELTRANE_SCREENSHOT_DIR"))
    shot.save(QString::fromUtf8(dir) + QStringLiteral("/window-run.png"));
}

// A user who stops a big run and, while it is still stopping, clicks on:
// start, stop 0.4 s later, a double click 0.4 s after that. The later
// clicks arrive while a stop or a start pumps the window's events. Whatever
// they meet, the window ends up running with "停止" or stopped with "开始",
// and the next click acts on that.
TEST_F(MainWindowRun, RapidClicksNeverNestARun) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(system.Window()));
  auto* button = Widget<QPushButton>(Control::按钮1);
  Widget<QLineEdit>(Control::编辑框4)->setText(QStringLiteral("200"));
  Widget<QLineEdit>(Control::编辑框3)->setText(QStringLiteral("0"));
  auto click = [button] { QTest::mouseClick(button, Qt::LeftButton); };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    click();
    QTest::qWait(400);
    // The timers fire inside whatever wait the window's thread is in then.
    QTimer::singleShot(400, button, click);
    QTimer::singleShot(410, button, click);
    click();
    QTest::qWait(1000);
    ASSERT_TRUE(ProcessUntil([&] {
      return ButtonText() == QString::fromUtf8("开始") || ButtonText() == QString::fromUtf8("停止");
    }));
    QTest::qWait(200);
    if (ButtonText() == QString::fromUtf8("停止")) {
      const long before = probesRun;
      EXPECT_TRUE(ProcessUntil([&] { return probesRun > before + 50; }))
          << "a run that shows 停止 probes";
      click();
    }
    ASSERT_TRUE(ProcessUntil([&] { return ButtonText() == QString::fromUtf8("开始"); }));
    EXPECT_EQ(session.taskPool.GetState(), TaskPool::kStopped);
  }
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) { return veltrane::testing::RunWindowTests(argc, argv); }
