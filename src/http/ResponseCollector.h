#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace veltrane {

// Gathers the body of one request from libcurl's write callback: the raw
// bytes, up to a size limit.
//
// Owned by the request on one thread; it must outlive the transfer it is
// attached to. No exception leaves a callback: running out of memory or a
// body past the size limit ends the transfer with a write error.
class ResponseCollector {
 public:
  // `maxBodyBytes` 0: no limit.
  explicit ResponseCollector(size_t maxBodyBytes);
  ResponseCollector(const ResponseCollector&) = delete;
  ResponseCollector& operator=(const ResponseCollector&) = delete;

  // Points the write callback of `easy` at this collector.
  void Attach(CURL* easy);

  [[nodiscard]] std::string TakeBody() { return std::move(body_); }
  // True once a body passed the size limit and the transfer was ended for it.
  [[nodiscard]] bool OverLimit() const { return overLimit_; }

 private:
  static size_t OnBody(char* data, size_t size, size_t count, void* self) noexcept;

  size_t maxBodyBytes_;
  CURL* easy_ = nullptr;
  bool overLimit_ = false;
  std::string body_;
};

}  // namespace veltrane
