#pragma once

#include <cstddef>
#include <string>

#include "http/CancelToken.h"
#include "http/TransportSettings.h"
#include "push/PushMessage.h"
#include "settings/Settings.h"

namespace veltrane {

// What a push's request goes with: the session's transport (CA bundle,
// time-outs, the deadline of one request), the token that abandons it, and
// the largest answer read. Both pointers must outlive the sending.
struct PushConnection {
  const TransportSettings* transport = nullptr;
  CancelToken* cancel = nullptr;
  std::size_t maxAnswerBytes = 0;
};

// The log's name of a channel kind (system text): 钉钉, 飞书, Bark, ntfy,
// Telegram, Webhook.
[[nodiscard]] std::string ChannelName(PushChannel::Kind kind);
// The log's name of the push service (system text): 微信.
[[nodiscard]] std::string ServiceName();
// "<name>推送失败（reason）": the one line a failed push logs. The name and
// the program's own reason only: addresses, secrets and the answer's text
// stay out of the log.
[[nodiscard]] std::string PushFailureLine(const std::string& name, const std::string& reason);

// Sends one push to the push service under `key` (system text) and waits
// for its answer. No redirect is followed: the address and the Referer
// carry the key, and a redirect would hand both (and, for 307, the message)
// to another host. Returns why the service did not take the message (no
// answer, a status other than 2xx, a "code" other than 0), as system text,
// or empty. Blocks for up to one request's deadline; any thread.
[[nodiscard]] std::string SendServicePush(const std::string& host, const std::string& key,
                                          const PushMessage& message,
                                          const PushConnection& connection);

// Sends one push to `channel`, signed (where the channel signs) with the
// time it is sent at, and waits for its answer. No redirect is followed and
// no default header is added: the address carries the channel's secrets.
// Returns why the channel did not take the message, as system text ("签名失败"
// when no signature can be made), or empty. Blocks for up to one request's
// deadline; any thread.
[[nodiscard]] std::string SendChannelPush(const PushChannel& channel, const PushMessage& message,
                                          const PushConnection& connection);

}  // namespace veltrane
