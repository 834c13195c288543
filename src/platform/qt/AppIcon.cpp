/*
 * A null theme icon falls back to the SVG in the program's resources.
 */
#include "platform/qt/AppIcon.h"

namespace veltrane {

QIcon AppIcon() {
  QIcon icon = QIcon::fromTheme(QStringLiteral("veltrane"));
  if (icon.isNull()) icon = QIcon(QStringLiteral(":/veltrane/veltrane.svg"));
  return icon;
}

}  // namespace veltrane
