#include "http/RequestHandle.h"

#include "http/CurlGlobal.h"

namespace veltrane {
namespace {

using Clock = std::chrono::steady_clock;

// How long to sleep in one poll when no idle limit applies; libcurl wakes
// sooner when its own timers (the connect time-out among them) run out.
constexpr std::chrono::milliseconds kUnguardedPoll{1000};

}  // namespace

RequestHandle::RequestHandle() {
  if (!EnsureCurlGlobalInit()) return;
  multi_.reset(curl_multi_init());
  easy_.reset(curl_easy_init());
}

RequestHandle::~RequestHandle() = default;

CURL* RequestHandle::BeginRequest() {
  if (!IsValid()) return nullptr;
  curl_easy_reset(easy_.get());
  return easy_.get();
}

CURLcode RequestHandle::Perform(std::chrono::milliseconds idleLimit,
                                std::chrono::milliseconds wholeLimit, CancelToken* cancel) {
  if (!IsValid()) return CURLE_FAILED_INIT;
  CURL* easy = easy_.get();
  CURLM* multi = multi_.get();
  const Clock::time_point start = Clock::now();
  // Attached before the first look at the token, so that a cancel that comes
  // later always wakes the poll below.
  struct Attachment {
    CancelToken* token;
    CURLM* multi;
    ~Attachment() {
      if (token != nullptr) token->Detach(multi);
    }
  } attachment{cancel, multi};
  if (cancel != nullptr) {
    cancel->Attach(multi);
    if (cancel->IsCancelled()) return CURLE_ABORTED_BY_CALLBACK;
  }

  lastActivity_ = Clock::now();
  bytesMoved_ = 0;
  connectionReady_ = false;
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &RequestHandle::OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &RequestHandle::OnConnectionReady);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);

  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_FAILED_INIT;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    bool done = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    if (cancel != nullptr && cancel->IsCancelled()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }

    auto wait = kUnguardedPoll;
    if (wholeLimit.count() > 0) {
      auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      if (spent >= wholeLimit) {
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      wait = std::min(wait, wholeLimit - spent);
    }
    if (idleLimit.count() > 0 && connectionReady_) {
      auto idle =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastActivity_);
      if (idle >= idleLimit) {
        result = CURLE_OPERATION_TIMEDOUT;
        break;
      }
      wait = std::min(idleLimit - idle, wait);
    }
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) {
      break;
    }
  }
  // Taking the handle out mid-transfer closes its connection; a finished one
  // goes back to the multi handle's pool for the next request.
  curl_multi_remove_handle(multi, easy);
  return result;
}

int RequestHandle::OnProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t,
                              curl_off_t ulNow) noexcept {
  auto* handle = static_cast<RequestHandle*>(self);
  long headerBytes = 0;
  curl_easy_getinfo(handle->easy_.get(), CURLINFO_HEADER_SIZE, &headerBytes);
  handle->NoteBytesMoved(dlNow + ulNow + headerBytes);
  return 0;
}

int RequestHandle::OnConnectionReady(void* self, char*, char*, int, int) noexcept {
  // The connect phase (bounded by its own time-out) is over; the idle clock
  // starts here. After a redirect it also covers the next connect, which
  // then gets the shorter of the two limits.
  auto* handle = static_cast<RequestHandle*>(self);
  handle->connectionReady_ = true;
  handle->lastActivity_ = Clock::now();
  return CURL_PREREQFUNC_OK;
}

void RequestHandle::NoteBytesMoved(curl_off_t total) {
  if (total != bytesMoved_) {
    bytesMoved_ = total;
    lastActivity_ = Clock::now();
  }
}

}  // namespace veltrane
