#pragma once

#include <curl/curl.h>

#include <string>

namespace veltrane {

// Owns one libcurl header list (curl_slist). Movable, not copyable; used by one
// thread. The list must outlive every transfer it is set on.
class CurlHeaderList {
 public:
  CurlHeaderList() = default;
  ~CurlHeaderList();
  CurlHeaderList(CurlHeaderList&& other) noexcept;
  CurlHeaderList& operator=(CurlHeaderList&& other) noexcept;
  CurlHeaderList(const CurlHeaderList&) = delete;
  CurlHeaderList& operator=(const CurlHeaderList&) = delete;

  // Appends one line as libcurl takes it ("Name: value", "Name;" for an
  // empty value, "Name:" to drop a header libcurl would add). False when out
  // of memory; the list is then unchanged.
  [[nodiscard]] bool Append(const std::string& line);

  // The list for CURLOPT_HTTPHEADER and CURLOPT_PROXYHEADER; null when empty.
  [[nodiscard]] curl_slist* Get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

}  // namespace veltrane
