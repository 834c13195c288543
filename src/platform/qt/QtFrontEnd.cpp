#include "platform/qt/QtFrontEnd.h"

#include <QApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "monitor/ProcessExit.h"
#include "monitor/WindowHandlers.h"
#include "platform/qt/QtWindowSystem.h"

namespace veltrane {
namespace {

class WindowFrontEndEvents final : public WindowEvents {
 public:
  WindowFrontEndEvents(WindowModel& model, const WindowRun& run) : model_(model), run_(run) {}
  void OnWindowCreated() override {
    events_.OnWindowCreated();
    ApplyRegionPreset(model_, run_.presets);
    if (run_.onCreated) run_.onCreated();
  }
  void OnWindowDestroyed() override { events_.OnWindowDestroyed(); }
  void OnButtonClicked(Control button) override { events_.OnButtonClicked(button); }
  void OnLabelPressed(Control label) override { events_.OnLabelPressed(label); }
  void OnFeedback(Control label, int first, int second) override {
    events_.OnFeedback(label, first, second);
  }

 private:
  WindowModel& model_;
  const WindowRun& run_;
  MonitorWindowEvents events_;
};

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

int RunWindowFrontEnd(int& argc, char** argv, const WindowRun& run) {
  qtHandler = qInstallMessageHandler(&OnQtMessage);
  makingApplication = true;
  QApplication app(argc, argv);
  makingApplication = false;
  QApplication::setApplicationName(QStringLiteral("Veltrane"));
  QApplication::setDesktopFileName(QStringLiteral("veltrane"));
  WindowModel model;
  QtWindowSystem window(model);
  InitGlobals(window, run.settings, run.probes);
  SetExitRoutine(&StopGlobalsForExit);
  ApplyPresets(model, run.presets);
  WindowFrontEndEvents events(model, run);
  window.SetEvents(&events);
  InstallMessagePump(&window);
  window.CreateWindow();
  if (!run.captionNote.empty())
    window.Window()->setWindowTitle(QStringLiteral("Veltrane ") +
                                    QString::fromUtf8(run.captionNote));
  int code = window.RunWindow();
  // Reached only when the loop ends without the window being closed.
  EndProcessNow(code);
}

}  // namespace veltrane
