/*
 * Converts text both ways through UTF-8, changing the line breaks on the QString side.
 */
#include "platform/qt/QtText.h"

#include "text/Encoding.h"

namespace veltrane {

QString ToQString(const std::string& systemText) {
  QString text = QString::fromUtf8(Utf8FromGbk(systemText));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

std::string FromQString(const QString& text) {
  QString crlf = text;
  // Folds existing CR LF first, or the next step would make CR CR LF of it.
  crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return GbkFromUtf8(crlf.toUtf8().toStdString());
}

}  // namespace veltrane
