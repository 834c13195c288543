#pragma once

#include <curl/curl.h>

namespace veltrane {

// Why a request ended the way it did, for a caller that tells the user when
// a service fails. WebRequest's own results stay as they are; this only adds
// the reason.
struct RequestOutcome {
  enum class Kind {
    kAnswered,      // a response arrived; `status` says what it was
    kRefused,       // not sent: an unusable address, header or login
    kTransport,     // no answer: name lookup, connect, a broken connection (`curlCode`)
    kTimeout,       // a time-out ran out
    kTls,           // the TLS handshake or the certificate check failed
    kBodyTooLarge,  // the body passed the size limit
    kCancelled,     // abandoned through its cancel token
  };
  Kind kind = Kind::kRefused;
  CURLcode curlCode = CURLE_OK;
  int status = 0;  // the HTTP status when answered, else 0

  // A response with a 2xx status.
  [[nodiscard]] bool Succeeded() const {
    return kind == Kind::kAnswered && status >= 200 && status <= 299;
  }
};

// The kind of failure a libcurl result stands for; `bodyTooLarge` when the
// request's own size check ended the transfer.
[[nodiscard]] RequestOutcome::Kind OutcomeKindOf(CURLcode code, bool bodyTooLarge);

}  // namespace veltrane
