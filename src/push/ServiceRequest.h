#pragma once

#include <string>
#include <string_view>

#include "push/PushMessage.h"

namespace veltrane {

// What goes to the push service: a POST of the form `body` to `url`. The
// address carries the user's key.
struct ServiceRequest {
  std::string url;
  std::string body;
};

// The push service's request for `message` under `key` (system text):
// "{host}/{key}.send" with the key as one path segment, and the form
// "text={title}&desp={text}" in UTF-8, so that a title holding "&" or "="
// arrives whole. Pure; any thread.
[[nodiscard]] ServiceRequest BuildServiceRequest(const std::string& host, const std::string& key,
                                                 const PushMessage& message);

// Why the service's 2xx answer (raw UTF-8 bytes, hostile) still refuses the
// message, as system text for the log: "返回代码 N" when its "code" is a
// number other than 0, else empty. Only the number is quoted: it is the one
// part of the answer that cannot carry text into the log. An answer without
// one counts as taken. Any thread.
[[nodiscard]] std::string ServiceRefusal(std::string_view answer);

}  // namespace veltrane
