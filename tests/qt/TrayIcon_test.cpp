// The tray icon over a window: what its tooltip and picture say of the run
// and the board, what its menu does, and closing the window to the tray.

#include "platform/qt/TrayIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>

#include "QtTestSupport.h"
#include "RecordedEvents.h"
#include "platform/qt/MainWindow.h"

namespace veltrane {
namespace {

using testing::RecordedEvents;

// The window and the tray icon get their surroundings through lambdas that read this fixture's
// fields. A test changes `status` or `desktopHasTray` and then calls Refresh to have the icon
// follow.
class Tray : public ::testing::Test {
 protected:
  Tray() : window(model, [this] { return &events; }) { window.show(); }

  // Always the same size, so that two pictures can be compared pixel by pixel.
  [[nodiscard]] QImage Picture(TrayIcon& tray) {
    return tray.Icon().icon().pixmap(64, 64).toImage();
  }

  WindowModel model;
  // Declared before the window, whose lambda hands out its address, so it also outlives the
  // window.
  RecordedEvents events;
  MainWindow window;
  TrayStatus status;
  bool desktopHasTray = true;
};

TEST_F(Tray, TooltipAndPictureTellTheRunAndTheItemsInStock) {
  TrayIcon tray(
      window, [this] { return status; }, [this] { return desktopHasTray; });
  // Checked before any Refresh: the constructor must already fill in the tooltip, the menu text
  // and the picture.
  EXPECT_TRUE(tray.Icon().toolTip().contains(QString::fromUtf8("没有在监控")));
  EXPECT_EQ(tray.StartStopAction().text(), QString::fromUtf8("开始监控"));
  const QImage stopped = Picture(tray);
  ASSERT_FALSE(stopped.isNull()) << "the program's icon draws (SVG icon engine installed)";

  status.running = true;
  // The tooltip's "10 无货" comes from notBuyable. inStock is 0 here, so this picture is the one
  // without a badge.
  status.tally = {.notChecked = 0, .inStock = 0, .notBuyable = 10, .failing = 1};
  tray.Refresh();
  const QString running = tray.Icon().toolTip();
  EXPECT_TRUE(running.contains(QString::fromUtf8("正在监控"))) << running.toStdString();
  EXPECT_TRUE(running.contains(QString::fromUtf8("10 无货"))) << running.toStdString();
  EXPECT_EQ(tray.StartStopAction().text(), QString::fromUtf8("停止监控"));
  const QImage runningPicture = Picture(tray);
  EXPECT_NE(runningPicture, stopped) << "grey while stopped, in colour while running";

  // Only this number changes between the two pictures, so a difference between them can come from
  // nothing else.
  status.tally.inStock = 3;
  tray.Refresh();
  EXPECT_TRUE(tray.Icon().toolTip().contains(QString::fromUtf8("3 有货")));
  const QImage inStock = Picture(tray);
  EXPECT_NE(inStock, runningPicture) << "items in stock show a badge";

  // `running` is false again, yet the action must not offer a start: `changing` disables it
  // whichever way the run is going.
  status.changing = true;
  status.running = false;
  tray.Refresh();
  EXPECT_FALSE(tray.StartStopAction().isEnabled()) << "a start or stop under way is waited for";

  // The results of these saves are not checked, so a folder that cannot be written does not fail
  // the test.
  if (const char* dir = std::getenv("VELTRANE_SCREENSHOT_DIR")) {
    stopped.save(QString::fromUtf8(dir) + QStringLiteral("/tray-stopped.png"));
    runningPicture.save(QString::fromUtf8(dir) + QStringLiteral("/tray-running.png"));
    inStock.save(QString::fromUtf8(dir) + QStringLiteral("/tray-in-stock.png"));
  }
}

TEST_F(Tray, TheMenuShowsAndHidesStartsAndQuits) {
  TrayIcon tray(
      window, [this] { return status; }, [this] { return desktopHasTray; });
  EXPECT_EQ(tray.ShowHideAction().text(), QString::fromUtf8("隐藏窗口"));
  // One action does both: its text names what the next trigger will do, so it changes with each
  // trigger.
  tray.ShowHideAction().trigger();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(tray.ShowHideAction().text(), QString::fromUtf8("显示窗口"));
  tray.ShowHideAction().trigger();
  EXPECT_TRUE(window.isVisible());

  // The click is reported through the window's events under the button's own control, so the
  // program handles both in one place.
  tray.StartStopAction().trigger();
  EXPECT_EQ(events.clicked, std::vector<Control>{kStartStopButton}) << "as 开始/停止 is clicked";

  // Comes last because it closes the window the steps above work on.
  tray.QuitAction().trigger();
  EXPECT_EQ(events.destroyed, 1) << "quitting closes the window, which ends the program";
}

TEST_F(Tray, ClosingHidesTheWindowInTheTrayOnlyWhenChosenAndThereIsATray) {
  // The window is closed and shown again several times here, and it is a member of the fixture, so
  // Qt must not delete it on close.
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  TrayIcon tray(
      window, [this] { return status; }, [this] { return desktopHasTray; });
  EXPECT_FALSE(tray.CloseToTrayAction().isChecked()) << "off unless chosen";
  EXPECT_EQ(tray.CloseToTrayAction().text(), QString::fromUtf8("关闭窗口时最小化到托盘"));
  window.close();
  EXPECT_EQ(events.destroyed, 1) << "closing ends the program, as without a tray";

  window.show();
  tray.CloseToTrayAction().trigger();
  EXPECT_TRUE(window.CloseToTray());
  ControlValues remembered;
  window.ReadWindowValues(remembered);
  EXPECT_EQ(remembered.closeToTray, true) << "the window state file keeps the choice";
  // The count stays at 1 from the first close: this close only hides the window and sends no
  // destroy event.
  window.close();
  EXPECT_EQ(events.destroyed, 1) << "the run goes on";
  EXPECT_FALSE(window.isVisible());

  // No tray (any more): a window hidden there could not be brought back.
  tray.ShowHideAction().trigger();
  // The choice itself stays on. Only the answer about the tray changes, and that is enough for the
  // next close to count as a real one, from 1 to 2.
  desktopHasTray = false;
  tray.Refresh();
  EXPECT_FALSE(tray.CloseToTrayAction().isEnabled());
  window.close();
  EXPECT_EQ(events.destroyed, 2);

  // The choice comes back with the window's other values.
  window.SetCloseToTray(false);
  // The setting was cleared just before, so a true can only come from these values. Refresh then
  // carries it from the window to the menu's check mark.
  window.ApplyWindowValues(ControlValues{.closeToTray = true});
  tray.Refresh();
  EXPECT_TRUE(tray.CloseToTrayAction().isChecked());
}

// At login the program may start before the panel that holds the tray.
TEST_F(Tray, ATrayThatAppearsLaterGetsTheIcon) {
  desktopHasTray = false;
  TrayIcon tray(
      window, [this] { return status; }, [this] { return desktopHasTray; });
  EXPECT_FALSE(tray.Icon().isVisible());
  desktopHasTray = true;
  // The icon object exists from the start but stays hidden; this call asks about the tray again
  // and shows it.
  tray.Refresh();
  EXPECT_TRUE(tray.Icon().isVisible());
}

TEST_F(Tray, TheWindowShowsTheProgramsIcon) {
  EXPECT_FALSE(window.windowIcon().isNull());
  // An icon can be non-null and still draw nothing, for example when no engine can read its image,
  // so a rendered pixmap is checked too.
  EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull());
}

}  // namespace
}  // namespace veltrane

int main(int argc, char** argv) { return veltrane::testing::RunWindowTests(argc, argv); }
