#include "concurrency/Futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

namespace veltrane {
namespace {

// std::atomic<uint32_t> has the size and representation of uint32_t on every
// platform we build for; the kernel only ever sees the address.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

std::uint32_t* Address(std::atomic<std::uint32_t>& word) {
  return reinterpret_cast<std::uint32_t*>(&word);
}

}  // namespace

void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const Deadline& deadline) {
  if (deadline.IsNever()) {
    syscall(SYS_futex, Address(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
    return;
  }
  auto left = deadline.Remaining();
  if (left.count() <= 0) return;
  timespec relative{};
  relative.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
  relative.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
  syscall(SYS_futex, Address(word), FUTEX_WAIT_PRIVATE, expected, &relative, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>& word, int count) {
  syscall(SYS_futex, Address(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace veltrane
