#pragma once

#include "monitor/WindowModel.h"
#include "settings/ControlValues.h"

namespace veltrane {

// Control values to and from the window model. Texts go in as system text;
// id lists one id per line. Any thread (each model call is atomic on its
// own, the whole is not).

// Writes every given value into its control but the region: the region box
// is filled only when the window has been created, so ApplyRegionValue puts
// the region in separately, after. The window's own values (its size, the
// board's column widths) are no control's and are left to the window.
void ApplyControlValues(WindowModel& model, const ControlValues& values);
void ApplyRegionValue(WindowModel& model, const ControlValues& values);

// The values the window state file keeps, as the controls hold them now (the
// push key is none of them). Ids are split by SplitItemIds; an id the file
// could not keep (see IsRememberableId) is left out, and so is a pause or a
// thread count that is not a number within its bounds, and a region while
// the box has no valid selection. The window's own values are not among
// them; the window adds them.
[[nodiscard]] ControlValues WindowStateFromModel(const WindowModel& model);

}  // namespace veltrane
