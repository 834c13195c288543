#pragma once

#include <QString>
#include <string>

namespace veltrane {

// The edge between system text (GBK, CR LF line breaks, as the window model
// holds it) and Qt's strings (Unicode, LF line breaks).
[[nodiscard]] QString ToQString(const std::string& systemText);
[[nodiscard]] std::string FromQString(const QString& text);

}  // namespace veltrane
