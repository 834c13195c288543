#include "platform/qt/QtFrontEnd.h"

#include <QApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "monitor/ProcessExit.h"
#include "platform/qt/QtKeychainStore.h"
#include "platform/qt/WindowFront.h"
#include "settings/WindowStateFile.h"

namespace veltrane {
namespace {

// Qt ends the process with abort() when no platform plugin can open the
// display; while the application is being made, that failure becomes the
// program's own message and exit code instead.
std::atomic<bool> makingApplication{false};
QtMessageHandler qtHandler = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && makingApplication.load()) {
    std::fprintf(stderr, "veltrane: the display cannot be opened; %s\n", kNoDisplayHint);
    std::fflush(stderr);
    std::_Exit(2);
  }
  if (qtHandler != nullptr) qtHandler(type, context, message);
}

}  // namespace

int RunWindowFrontEnd(int& argc, char** argv, const SessionSetup& setup) {
  qtHandler = qInstallMessageHandler(&OnQtMessage);
  makingApplication = true;
  QApplication app(argc, argv);
  makingApplication = false;
  QApplication::setApplicationName(QStringLiteral("Veltrane"));
  QApplication::setDesktopFileName(QStringLiteral("veltrane"));
  QtKeychainStore keyring;
  // The window ends the process itself (its exit routine stops the run), so
  // everything here lives until then.
  WindowFront front(setup, DefaultWindowStatePath(), keyring);
  QtWindowSystem& window = front.Window();
  window.CreateWindow();
  if (!setup.captionNote.empty())
    window.Window()->setWindowTitle(QStringLiteral("Veltrane ") +
                                    QString::fromUtf8(setup.captionNote));
  int code = window.RunWindow();
  // Reached only when the loop ends without the window being closed.
  EndProcessNow(code, [&front] { front.Session().StopForExit(); });
}

}  // namespace veltrane
