#pragma once

#include <string>

namespace veltrane {

// One alert as the push service and the channels send it; every text UTF-8.
struct PushMessage {
  std::string title;
  std::string text;  // "购买链接：" + link + note
  std::string link;
  std::string note;  // empty, or a sentence for the end of the message
};

// The message of an alert from system text: the title is the shop's and is
// fitted as a log field is (LogField), so that it can neither break nor
// reorder the lines of a message on the phone, nor hide part of one; the
// link and the note are the program's. Pure; any thread.
[[nodiscard]] PushMessage AlertPushMessage(const std::string& pushTitle, const std::string& link,
                                           const std::string& note);

}  // namespace veltrane
