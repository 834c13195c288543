/*
 * Builds an alert's message by composing each field in system text and then converting it to
 * UTF-8.
 */
#include "push/PushMessage.h"

#include "text/Encoding.h"
#include "text/LogField.h"

namespace veltrane {

PushMessage AlertPushMessage(const std::string& pushTitle, const std::string& link,
                             const std::string& note) {
  static const std::string kLinkCaption = SysText("购买链接：");
  // LogField runs before the conversion, on system text.
  return PushMessage{Utf8FromGbk(LogField(pushTitle)), Utf8FromGbk(kLinkCaption + link + note),
                     Utf8FromGbk(link), Utf8FromGbk(note)};
}

}  // namespace veltrane
