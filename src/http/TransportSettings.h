#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "http/RequestTimeouts.h"

namespace veltrane {

// Process-wide settings of the HTTP transport under WebRequest. Any thread may
// call these at any time; a request reads them once, when it starts, so a
// change applies to requests that start afterwards.

// Adds the CA certificates of the PEM file `path` to the ones the system
// trusts (for a local test CA, or a proxy that inspects TLS). Verification
// itself is never switched off. An empty path goes back to the system CAs
// alone. False, with the setting unchanged, when the file is not a regular
// file of at most kMaxCaFileBytes, cannot be read or holds no certificate.
inline constexpr std::size_t kMaxCaFileBytes = 1 << 20;
[[nodiscard]] bool SetExtraCaFile(const std::string& path);

// The PEM bundle requests verify against: the system CAs followed by the extra
// ones; null when no extra CA file is set (the transport's defaults apply).
[[nodiscard]] std::shared_ptr<const std::string> ExtraCaBundle();

// Largest response body a request accepts; a longer one fails the request like
// a broken connection. 0 means no limit (the default).
void SetMaxBodyBytes(size_t bytes);
[[nodiscard]] size_t MaxBodyBytes();

// The time-out, in seconds per phase, of a request whose timeoutSeconds is
// omitted or below 1: 15 unless set otherwise. Tests against a server that
// hangs set a second or two so that a probe gives up quickly; a value below 1
// goes back to 15.
void SetDefaultTimeoutSeconds(int seconds);
[[nodiscard]] int DefaultTimeoutSeconds();

// The longest any one request may take, however its bytes keep coming: 60 s
// unless set; a value below 1 goes back to 60.
inline constexpr int kStandardDeadlineSeconds = 60;
void SetRequestDeadlineSeconds(int seconds);
[[nodiscard]] int RequestDeadlineSeconds();

}  // namespace veltrane
