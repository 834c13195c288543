#include "monitor/OncePerRun.h"

namespace veltrane {

bool OncePerRun::First(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (seen_.size() >= kMaxKeys && !seen_.contains(key)) seen_.clear();
  return seen_.insert(key).second;
}

void OncePerRun::Clear() {
  std::lock_guard lock(mutex_);
  seen_.clear();
}

}  // namespace veltrane
