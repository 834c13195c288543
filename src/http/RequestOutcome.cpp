/*
 * Sorts libcurl results into the reasons a caller is told, with the size limit decided ahead of
 * the code.
 */
#include "http/RequestOutcome.h"

namespace veltrane {

RequestOutcome::Kind OutcomeKindOf(CURLcode code, bool bodyTooLarge) {
  using Kind = RequestOutcome::Kind;
  // The flag counts whatever the code says: a write callback that stops the transfer makes libcurl
  // report a write error, which would otherwise fall to kTransport.
  if (bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED) return Kind::kBodyTooLarge;
  switch (code) {
    case CURLE_OK:
      return Kind::kAnswered;
    case CURLE_OPERATION_TIMEDOUT:
      return Kind::kTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return Kind::kTls;
    case CURLE_URL_MALFORMAT:
      return Kind::kRefused;
    // CURLE_ABORTED_BY_CALLBACK lands here as well; no path returns kCancelled.
    default:
      return Kind::kTransport;
  }
}

}  // namespace veltrane
