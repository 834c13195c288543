#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>

namespace veltrane {

// Remembers which notices a run has given, so that a notice that every check
// would repeat (a sale that starts soon) is logged once per run. Any thread.
class OncePerRun {
 public:
  // Past this many keys the set starts afresh (so notices may repeat): a
  // shop that names a new start time at every check cannot make it grow
  // without end.
  static constexpr std::size_t kMaxKeys = 10000;

  OncePerRun() = default;
  OncePerRun(const OncePerRun&) = delete;
  OncePerRun& operator=(const OncePerRun&) = delete;

  // True the first time `key` is given since the last Clear.
  [[nodiscard]] bool First(const std::string& key);
  void Clear();

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> seen_;
};

}  // namespace veltrane
