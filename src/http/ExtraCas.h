#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace veltrane {

// Makes the request on `easy` trust the CA certificates of `pem` (PEM text)
// beside the system's bundle file `systemCaFile` (empty: none). The extra
// CAs go to libcurl as the request's CA blob, a few kilobytes it copies for
// each request, and which keeps a connection made under other trust from
// being reused; the system's are loaded into each new connection's store,
// where libcurl would otherwise have copied a merged bundle of a few hundred
// kilobytes for every request. `bundle`, the system's CAs followed by the
// extra ones, goes to a TLS proxy when `proxyMayBeUsed`. Every text must
// outlive the request.
void TrustExtraCas(CURL* easy, const std::string& pem, const std::string& systemCaFile,
                   const std::string* bundle, bool proxyMayBeUsed);

// True when this request may go through a proxy: one is given, or the
// environment names one for libcurl.
[[nodiscard]] bool ProxyMayBeUsed(std::string_view givenProxy);

}  // namespace veltrane
