#pragma once

#include <string>
#include <string_view>

#include "settings/Settings.h"

namespace veltrane {

// Why a channel's 2xx answer (raw UTF-8 bytes, hostile) still refuses the
// message, as system text for the log: "返回代码 N", quoting nothing of the
// answer but a number, or empty when the message was taken. An answer that
// is no JSON, or lacks the service's code, counts as taken: the status
// already said so. Any thread.
[[nodiscard]] std::string ChannelRefusal(PushChannel::Kind kind, std::string_view answer);

}  // namespace veltrane
