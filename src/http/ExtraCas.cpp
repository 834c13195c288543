#include "http/ExtraCas.h"

#include <openssl/ssl.h>

#include <cstdlib>

namespace veltrane {
namespace {

// libcurl calls this for each new TLS connection, after it set up a store of
// its own, which the shared one replaces.
extern "C" CURLcode UseTrustStore(CURL* /*easy*/, void* sslContext, void* trust) {
  if (trust == nullptr) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext),
                          static_cast<const TrustStore*>(trust)->Get());
  return CURLE_OK;
}

}  // namespace

void SetRequestTrust(CURL* easy, const TrustStore* trust, const std::string* extraPem,
                     const std::string* proxyBundle) {
  if (trust == nullptr && extraPem == nullptr) return;
  if (extraPem != nullptr) {
    curl_blob blob{const_cast<char*>(extraPem->data()), extraPem->size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  } else {
    // Nothing for libcurl to parse only to have it replaced.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  }
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &UseTrustStore);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<TrustStore*>(trust));
  if (proxyBundle != nullptr) {
    curl_blob proxyBlob{const_cast<char*>(proxyBundle->data()), proxyBundle->size(),
                        CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &proxyBlob);
  }
}

bool ProxyMayBeUsed(std::string_view givenProxy) {
  if (!givenProxy.empty()) return true;
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace veltrane
