#include "platform/qt/QtFrontEnd.h"

#include <QApplication>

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

}  // namespace

int RunWindowFrontEnd(int& argc, char** argv, const WindowRun& run) {
  QApplication app(argc, argv);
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
