#include "http/CancelToken.h"

#include <algorithm>

namespace veltrane {

void CancelToken::Cancel() {
  cancelled_.store(true);
  std::lock_guard lock(mutex_);
  // A wake-up is kept until the next poll, so a request that checked the
  // token just before this still sees it at once.
  for (CURLM* multi : waiting_) curl_multi_wakeup(multi);
}

void CancelToken::Attach(CURLM* multi) {
  std::lock_guard lock(mutex_);
  waiting_.push_back(multi);
}

void CancelToken::Detach(CURLM* multi) {
  std::lock_guard lock(mutex_);
  auto found = std::find(waiting_.begin(), waiting_.end(), multi);
  if (found != waiting_.end()) waiting_.erase(found);
}

}  // namespace veltrane
