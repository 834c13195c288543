#include "http/ExtraCas.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>

namespace veltrane {
namespace {

extern "C" CURLcode AddSystemCas(CURL* /*easy*/, void* sslContext, void* systemCaFile) {
  const auto* path = static_cast<const std::string*>(systemCaFile);
  if (path->empty()) return CURLE_OK;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (store == nullptr || X509_STORE_load_locations(store, path->c_str(), nullptr) != 1) {
    ERR_clear_error();
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

}  // namespace

void TrustExtraCas(CURL* easy, const std::string& pem, const std::string& systemCaFile,
                   const std::string* bundle, bool proxyMayBeUsed) {
  curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &AddSystemCas);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<std::string*>(&systemCaFile));
  if (proxyMayBeUsed && bundle != nullptr) {
    curl_blob proxyBlob{const_cast<char*>(bundle->data()), bundle->size(), CURL_BLOB_NOCOPY};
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
