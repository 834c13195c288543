#pragma once

#include <QIcon>

namespace veltrane {

// The program's icon: the one the package installs into the icon theme
// (hicolor, "veltrane"), or where it is not installed (a build run in
// place) the same picture built into the program. Empty only when Qt
// cannot draw SVG (no SVG icon engine). Window's thread.
[[nodiscard]] QIcon AppIcon();

}  // namespace veltrane
