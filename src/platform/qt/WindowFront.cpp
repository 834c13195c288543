/*
 * Wires model, window, memory and session together in one of two ways, chosen by remembersWindow.
 * Either way values reach the model first, then the session is built, then the window gets its
 * board and callbacks. The remembering way also routes creation, run start and closing through the
 * window memory.
 */
#include "platform/qt/WindowFront.h"

#include "monitor/ControlValuesOnModel.h"

namespace veltrane {
namespace {

TrayStatus StatusOf(const MonitorSession& session) {
  const RunState state = session.run.State();
  return TrayStatus{.running = state == RunState::kRunning,
                    .changing = state == RunState::kStarting || state == RunState::kStopping,
                    .tally = session.board.Count()};
}

}  // namespace

WindowFront::WindowFront(const SessionSetup& setup, std::optional<std::string> statePath,
                         SecretStore& secrets)
    : window_(model_),
      memory_(model_, window_, std::move(statePath), secrets),
      onCreated_(setup.onCreated) {
  // Without remembering, memory_ is never called: no state is restored or saved, and the presets
  // alone fill the controls.
  if (!setup.remembersWindow) {
    ApplyControlValues(model_, setup.presets);
    session_.emplace(window_, setup.settings, setup.probes,
                     SessionHooks{.onCreated =
                                      [this, presets = setup.presets] {
                                        // Applied only now because the created event fills the
                                        // region box. Both hooks dereference session_, so they
                                        // must not run before emplace has returned.
                                        ApplyRegionValue(model_, presets);
                                        if (onCreated_) onCreated_(*session_);
                                      },
                                  .listener = nullptr,
                                  .onRunStart = nullptr,
                                  .onLogEntry = nullptr});
    window_.SetBoard(&session_->board);
    window_.SetOnMade([this](MainWindow& window) { MakeTray(window); });
    return;
  }
  memory_.Restore(setup.presets);
  session_.emplace(window_, setup.settings, setup.probes,
                   SessionHooks{.onCreated =
                                    [this] {
                                      // Goes first so that the caller's hook meets the session
                                      // with the region already restored.
                                      memory_.OnWindowCreated(*session_);
                                      if (onCreated_) onCreated_(*session_);
                                    },
                                .listener = nullptr,
                                .onRunStart = [this] { memory_.Save(); },
                                .onLogEntry = nullptr});
  window_.SetBoard(&session_->board);
  window_.SetOnMade([this](MainWindow& window) {
    memory_.OnWindowMade(window);
    MakeTray(window);
  });
  window_.SetOnClosing([this] { memory_.SaveBeforeClose(); });
}

// The session, and its board with it, goes before the window: the window
// lets go of the board first.
WindowFront::~WindowFront() {
  // The tray's callback dereferences session_, so the tray goes while the session still exists.
  tray_.reset();
  window_.SetBoard(nullptr);
}

void WindowFront::MakeTray(MainWindow& window) {
  tray_ = std::make_unique<TrayIcon>(window, [this] { return StatusOf(*session_); });
}

}  // namespace veltrane
