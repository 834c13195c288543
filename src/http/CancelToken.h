#pragma once

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace veltrane {

// Lets one thread abandon the requests that other threads are making with
// this token: a stop ends the requests of a run at once instead of waiting
// for their answers or their time-outs.
//
// Cancel wakes every request waiting on the token; a request that starts
// after it fails at once, until Reset. Any thread may call any member.
class CancelToken {
 public:
  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void Cancel();
  // Arms the token again for requests that start from now on.
  void Reset() { cancelled_.store(false); }
  [[nodiscard]] bool IsCancelled() const { return cancelled_.load(); }

  // For the request routine: a multi handle that waits for a transfer made
  // with this token is attached for the time of the wait, so that Cancel can
  // wake it. The handle must be detached before it is destroyed.
  void Attach(CURLM* multi);
  void Detach(CURLM* multi);

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::vector<CURLM*> waiting_;  // guarded by mutex_
};

}  // namespace veltrane
