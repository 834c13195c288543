#pragma once

#include <chrono>
#include <optional>

namespace veltrane {

// Seconds per phase of a request that names no time-out of its own.
inline constexpr int kStandardTimeoutSeconds = 15;

// How long one request may wait in each phase. `connect` bounds name
// resolution, the TCP connect and the TLS handshake together; `idle` bounds
// every wait after that (sending, waiting for the answer, each pause inside
// it). The whole request is bounded apart from these, by the transport's
// RequestDeadlineSeconds.
struct RequestTimeouts {
  std::chrono::milliseconds connect;
  std::chrono::milliseconds idle;
  bool operator==(const RequestTimeouts&) const = default;
};

// The time-out rule of WebRequest's timeoutSeconds: -1 gives the request
// object's own time-outs (60 s to connect, 30 s idle, as the HTTP component
// the system was first written for has them); omitted, 0 or any other value
// below 1 gives defaultSeconds for each (WebRequest passes the transport's
// DefaultTimeoutSeconds, 15 unless set; below 1 counts as 15); n gives n
// seconds for each. Pure.
[[nodiscard]] RequestTimeouts RequestTimeoutsFor(std::optional<int> timeoutSeconds,
                                                 int defaultSeconds = kStandardTimeoutSeconds);

}  // namespace veltrane
