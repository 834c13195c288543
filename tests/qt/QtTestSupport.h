#pragma once

// What the window tests share: waiting on the window's events, the
// platform to draw on when there is no display, and their main().

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace veltrane::testing {

// Handles the window's events until `done` holds, for at most `limit`;
// whether it holds.
inline bool ProcessUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// A double click as a user makes it: a click, then the press that the
// system reports as a double click, and its release. (QTest::mouseDClick
// alone sends the double click event without the click before it.)
inline void DoubleClick(QWidget& widget, QPoint at) {
  QTest::mouseClick(&widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(&widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
}

// Test discovery runs the binaries at build time, where there may be no
// display; the test script runs them again under Xvfb. Call before the
// application is made.
inline void DrawOffscreenWithoutDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && (display == nullptr || *display == '\0'))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The body of a window test binary's main(): the platform, the application
// and the tests. Whatever the application must find in the environment is
// set before the call.
inline int RunWindowTests(int argc, char** argv) {
  DrawOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace veltrane::testing
