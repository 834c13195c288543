#pragma once

// Stands in for the browser: QDesktopServices::openUrl hands this object
// the addresses of the schemes it is set up for (setUrlHandler). Kept apart
// from the tests' sources because moc cannot read the project's headers.

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace veltrane::testing {

class OpenedLinks : public QObject {
  Q_OBJECT

 public:
  QStringList links;

 public Q_SLOTS:
  void Open(const QUrl& url) { links << url.toString(); }
};

}  // namespace veltrane::testing
