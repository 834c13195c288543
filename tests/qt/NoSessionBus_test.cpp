// The window on a desktop without a session bus (DBUS_SESSION_BUS_ADDRESS
// points nowhere): notifications are dropped, the real keyring store
// answers that there is no keyring, and the window goes on as before.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "QtTestSupport.h"
#include "monitor/EventLog.h"
#include "platform/qt/QtKeychainStore.h"
#include "platform/qt/WindowFront.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

using testing::ProcessUntil;

// Given as both probes in the setup below, so a run's workers only sleep 5 ms and a stop has
// little to wait for.
void QuickProbe(std::intptr_t, std::intptr_t) {
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(NoSessionBus, NotificationsAreDropped) {
  WindowModel model;
  QtWindowSystem system(model);
  // The requests come from a second thread, and this one handles no events until the join. They
  // must therefore be accepted without the window's thread answering.
  std::thread alerts([&] {
    for (int i = 0; i < 3; ++i)
      system.ShowDesktopNotification(SysText("商品"), "https://item.jd.com/1.html");
  });
  alerts.join();
  // A request that never settled would end this wait after the default 20 s and fail here, not
  // hang the test.
  EXPECT_TRUE(ProcessUntil([&] { return system.Notifier().Settled() == 3; }));
  EXPECT_EQ(system.Notifier().ShowCalls(), 3u);
}

TEST(NoSessionBus, TheKeyringStoreAnswersThatThereIsNone) {
  QtKeychainStore store;
  std::optional<SecretStore::Found> found;
  // An empty optional means "not answered yet", which a plain bool could not tell from an answer
  // of false. The check after the calls tests for presence, so even a stored false would fail it.
  std::optional<bool> written, removed;
  store.Read([&](SecretStore::Found f, const std::string&) { found = f; });
  store.Write("SCT-nowhere", [&](bool done) { written = done; });
  store.Remove([&](bool done) { removed = done; });
  EXPECT_FALSE(found || written || removed) << "answers come from the event loop, never at once";
  // ASSERT, because the lines below dereference all three values.
  ASSERT_TRUE(ProcessUntil([&] { return found && written && removed; }));
  EXPECT_EQ(*found, SecretStore::Found::kNoKeyring);
  EXPECT_FALSE(*written);
  EXPECT_FALSE(*removed);
}

// A temporary folder, removed however the test ends.
struct TemporaryFolder {
  TemporaryFolder() {
    // A writable array and not a pointer to a literal, because mkdtemp replaces the six X
    // characters in place.
    char pattern[] = "/tmp/veltrane-nobus-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TemporaryFolder() {
    // With an error code remove_all reports a failure through it and does not throw a filesystem
    // error, which would end the program if it left a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

TEST(NoSessionBus, TheWindowRunsAndSaysOnceThatTheKeyIsNotKept) {
  // Declared outside the block below, so the folder is still there when the state file is read
  // after the front is gone.
  const TemporaryFolder folder;
  const fs::path statePath = folder.path / "window.toml";
  {
    // The block destroys the front before the state file is read. The keyring is declared first
    // and so outlives the front that is handed it.
    QtKeychainStore keyring;
    SessionSetup setup;
    setup.probes = {&QuickProbe, &QuickProbe};
    WindowFront front(setup, statePath.string(), keyring);
    front.Window().CreateWindow();
    auto widget = [&](Control control) { return front.Window().Window()->WidgetOf(control); };
    auto* button = qobject_cast<QPushButton*>(widget(Control::按钮1));
    auto* log = qobject_cast<QPlainTextEdit*>(widget(Control::画板1));
    // The same text is searched for later in the log and in the state file, and neither may
    // contain it.
    qobject_cast<QLineEdit*>(widget(Control::编辑框5))->setText(QStringLiteral("SCT-nowhere"));
    // Two runs, so that a notice given at each start would be counted twice below. Each click
    // waits for the caption that shows the previous change is complete.
    for (int run = 0; run < 2; ++run) {
      button->click();
      ASSERT_TRUE(ProcessUntil([&] { return button->text() == QString::fromUtf8("停止"); }));
      button->click();
      ASSERT_TRUE(ProcessUntil([&] { return button->text() == QString::fromUtf8("开始"); }));
    }
    // The keyring's answer comes from the event loop; a line written after
    // it shows that everything before has been drawn.
    ASSERT_TRUE(ProcessUntil(
        [&] { return log->toPlainText().contains(QString::fromUtf8("桌面密钥环不可用")); }));
    WriteLog(front.Session(), "last");
    ASSERT_TRUE(ProcessUntil([&] { return log->toPlainText().endsWith(QStringLiteral("last")); }));
    const QString text = log->toPlainText();
    EXPECT_EQ(text.count(QString::fromUtf8("桌面密钥环不可用")), 1) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("SCT-nowhere")));
  }
  std::ifstream in(statePath);
  std::stringstream saved;
  saved << in.rdbuf();
  // Shows that the state was really written. A file that is missing or empty leaves `saved` empty,
  // and the search for the key below would then pass without proving anything.
  EXPECT_NE(saved.str().find("threads = 5"), std::string::npos) << saved.str();
  EXPECT_EQ(saved.str().find("SCT-nowhere"), std::string::npos);
}

}  // namespace
}  // namespace veltrane

// The last argument of setenv, 1, replaces an address the desktop session has already set; with 0
// the tests would use that bus.
int main(int argc, char** argv) {
  // Before the application exists: its session bus is made from this.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veltrane-test-no-bus", 1);
  return veltrane::testing::RunWindowTests(argc, argv);
}
