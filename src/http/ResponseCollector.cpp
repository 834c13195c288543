#include "http/ResponseCollector.h"

#include <algorithm>
#include <string_view>

namespace veltrane {
namespace {

// libcurl takes a return value other than the byte count as "stop now".
constexpr size_t kStopTransfer = 0;

}  // namespace

ResponseCollector::ResponseCollector(size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

void ResponseCollector::Attach(CURL* easy) {
  easy_ = easy;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ResponseCollector::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  if (maxBodyBytes_ > 0) {
    // Refuses at once an answer that announces its length; the write
    // callback catches the rest.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes_));
  }
}

size_t ResponseCollector::OnBody(char* data, size_t size, size_t count, void* self) noexcept {
  auto* collector = static_cast<ResponseCollector*>(self);
  size_t bytes = size * count;
  if (collector->maxBodyBytes_ > 0 &&
      bytes >
          collector->maxBodyBytes_ - std::min(collector->maxBodyBytes_, collector->body_.size())) {
    collector->overLimit_ = true;
    return kStopTransfer;
  }
  try {
    if (collector->body_.empty()) {
      // An answer that announces its length is held in one allocation of
      // that size, not grown by doubling (which at the limit holds twice
      // the answer while it copies).
      curl_off_t announced = -1;
      if (curl_easy_getinfo(collector->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
              CURLE_OK &&
          announced > 0 &&
          (collector->maxBodyBytes_ == 0 ||
           static_cast<size_t>(announced) <= collector->maxBodyBytes_))
        collector->body_.reserve(static_cast<size_t>(announced));
    }
    collector->body_.append(data, bytes);
  } catch (...) {
    return kStopTransfer;
  }
  return bytes;
}

}  // namespace veltrane
