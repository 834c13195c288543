#pragma once

#include <optional>
#include <string>

#include "push/PushMessage.h"
#include "settings/Settings.h"
#include "text/TimeUtilities.h"

namespace veltrane {

// What goes to one channel: a POST of `body` to `url` with the header lines
// of `headers` (CR LF between them; the content type always among them).
// The address may hold the channel's secrets.
struct ChannelRequest {
  std::string url;
  std::string headers;
  std::string body;
};

// The request each service documents for a text message. A signature (the
// signed DingTalk and Feishu robots) is made for `now`. Header values never
// hold a control character: a line break from the title or the link could
// otherwise add a header of the shop's choosing. nullopt when a signature
// cannot be made. Pure; any thread.
[[nodiscard]] std::optional<ChannelRequest> BuildChannelRequest(const PushChannel& channel,
                                                                const PushMessage& message,
                                                                DateTime now);

}  // namespace veltrane
