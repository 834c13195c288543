#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>

#include "http/CancelToken.h"

namespace veltrane {

// A reusable HTTP request object: the libcurl easy handle a request is set up
// on, and the multi handle that drives it. Open connections, resolved names
// and TLS sessions stay with the handle between requests, so the next request
// to the same host skips the handshakes; nothing else carries over, because
// every request starts from reset options (no cookie engine, no HSTS or
// alt-svc cache is ever switched on).
//
// WebRequest keeps one per thread and takes a caller's own when given one.
// Not thread-safe: one thread at a time uses a handle; it may be made on one
// thread and used on another. Not copyable or movable (libcurl callbacks hold
// its address while a transfer runs).
class RequestHandle {
 public:
  RequestHandle();
  ~RequestHandle();
  RequestHandle(const RequestHandle&) = delete;
  RequestHandle& operator=(const RequestHandle&) = delete;

  // False when libcurl could not make the handles; such a handle fails every
  // request.
  [[nodiscard]] bool IsValid() const { return easy_ != nullptr && multi_ != nullptr; }

  // Clears every option of the previous request and returns the easy handle
  // to set the next one up on. Null when the handle is not valid.
  [[nodiscard]] CURL* BeginRequest();

  // Runs the request set up on the easy handle to its end and returns
  // libcurl's result. With `idleLimit` above zero the transfer is cut (as a
  // time-out) once that long has passed with no byte moving either way since
  // the connection was ready or since the last byte; the connect phase is
  // bounded by the caller's CURLOPT_CONNECTTIMEOUT_MS. With `wholeLimit`
  // above zero the whole request is cut (as a time-out) once that long has
  // passed, however its bytes keep coming. A `cancel` token that is or
  // becomes cancelled ends it at once with CURLE_ABORTED_BY_CALLBACK.
  [[nodiscard]] CURLcode Perform(std::chrono::milliseconds idleLimit,
                                 std::chrono::milliseconds wholeLimit = {},
                                 CancelToken* cancel = nullptr);

 private:
  struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };

  static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow) noexcept;
  static int OnConnectionReady(void* self, char* primaryIp, char* localIp, int primaryPort,
                               int localPort) noexcept;
  void NoteBytesMoved(curl_off_t total);

  // Declared before easy_ so that it is destroyed after it: libcurl wants the
  // easy handle cleaned up (it is never left added) before its multi handle.
  std::unique_ptr<CURLM, MultiCleanup> multi_;
  std::unique_ptr<CURL, EasyCleanup> easy_;

  std::chrono::steady_clock::time_point lastActivity_;
  curl_off_t bytesMoved_ = 0;
  bool connectionReady_ = false;
};

}  // namespace veltrane
