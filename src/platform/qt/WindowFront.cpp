#include "platform/qt/WindowFront.h"

#include "monitor/ControlValuesOnModel.h"

namespace veltrane {

WindowFront::WindowFront(const SessionSetup& setup, std::optional<std::string> statePath,
                         SecretStore& secrets)
    : window_(model_), memory_(model_, std::move(statePath), secrets), onCreated_(setup.onCreated) {
  if (!setup.remembersWindow) {
    ApplyControlValues(model_, setup.presets);
    session_.emplace(window_, setup.settings, setup.probes,
                     SessionHooks{.onCreated =
                                      [this, presets = setup.presets] {
                                        ApplyRegionValue(model_, presets);
                                        if (onCreated_) onCreated_(*session_);
                                      },
                                  .listener = nullptr,
                                  .onRunStart = nullptr});
    return;
  }
  memory_.Restore(setup.presets);
  session_.emplace(window_, setup.settings, setup.probes,
                   SessionHooks{.onCreated =
                                    [this] {
                                      memory_.OnWindowCreated(*session_);
                                      if (onCreated_) onCreated_(*session_);
                                    },
                                .listener = nullptr,
                                .onRunStart = [this] { memory_.Save(); }});
  window_.SetOnClosing([this] { memory_.SaveBeforeClose(); });
}

}  // namespace veltrane
