#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <vector>

namespace veltrane {

// Gathers the answer of one request from libcurl's callbacks: the raw body
// bytes and the header lines of the final response. The lines of a redirect
// or of an interim (1xx) answer are dropped when the next status line comes;
// the status line itself and the blank line that ends the block are not kept.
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

  // Points the write and header callbacks of `easy` at this collector.
  void Attach(CURL* easy);

  [[nodiscard]] std::string TakeBody() { return std::move(body_); }
  // True once a body passed the size limit and the transfer was ended for it.
  [[nodiscard]] bool OverLimit() const { return overLimit_; }
  // The header lines joined by CR LF (no CR LF after the last one).
  [[nodiscard]] std::string HeaderText() const;

 private:
  static size_t OnBody(char* data, size_t size, size_t count, void* self) noexcept;
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) noexcept;
  void AddHeaderLine(std::string_view line);

  size_t maxBodyBytes_;
  CURL* easy_ = nullptr;
  bool overLimit_ = false;
  std::string body_;
  std::vector<std::string> headerLines_;
};

}  // namespace veltrane
