#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "http/TrustStore.h"

namespace veltrane {

// Makes the request on `easy` verify its TLS connections against `trust`,
// one store shared by every connection instead of a copy parsed into each.
// `extraPem`, the extra CAs alone, goes to libcurl as the request's CA blob
// too: a few kilobytes that keep a connection made under other trust from
// being reused. With extra CAs and no store (the system bundle could not be
// loaded) every TLS connection fails, as it would with libcurl's own set-up.
// `proxyBundle`, the system's CAs followed by the extra ones, goes to a TLS
// proxy when given. Null arguments are absent; with neither `trust` nor
// `extraPem` libcurl's own CA set-up stays. Everything given must outlive the
// request.
void SetRequestTrust(CURL* easy, const TrustStore* trust, const std::string* extraPem,
                     const std::string* proxyBundle);

// True when this request may go through a proxy: one is given, or the
// environment names one for libcurl.
[[nodiscard]] bool ProxyMayBeUsed(std::string_view givenProxy);

}  // namespace veltrane
