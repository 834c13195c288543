#include "http/ResponseCollector.h"

#include <algorithm>
#include <string_view>

namespace veltrane {
namespace {

constexpr std::string_view kStatusLineStart = "HTTP/";

// libcurl takes a return value other than the byte count as "stop now".
constexpr size_t kStopTransfer = 0;

}  // namespace

ResponseCollector::ResponseCollector(size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

void ResponseCollector::Attach(CURL* easy) {
  easy_ = easy;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ResponseCollector::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ResponseCollector::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  if (maxBodyBytes_ > 0) {
    // Refuses at once an answer that announces its length; the write
    // callback catches the rest.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes_));
  }
}

std::string ResponseCollector::HeaderText() const {
  std::string text;
  for (const std::string& line : headerLines_) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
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

size_t ResponseCollector::OnHeader(char* data, size_t size, size_t count, void* self) noexcept {
  size_t bytes = size * count;
  try {
    static_cast<ResponseCollector*>(self)->AddHeaderLine(std::string_view(data, bytes));
  } catch (...) {
    return kStopTransfer;
  }
  return bytes;
}

void ResponseCollector::AddHeaderLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with(kStatusLineStart)) {
    // A new response begins: a redirect's or an interim answer's lines go.
    headerLines_.clear();
    return;
  }
  if (!line.empty()) headerLines_.emplace_back(line);
}

}  // namespace veltrane
