#include "concurrency/Semaphore.h"

#include "concurrency/Futex.h"

namespace veltrane {
namespace {
// A short spin before sleeping catches the next packet of a busy producer
// without a round trip through the kernel; longer spins only steal the
// producer's processor on a small machine.
constexpr int kSpinsBeforeSleep = 64;
}  // namespace

void Semaphore::Release() {
  permits_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) != 0) FutexWake(permits_, 1);
}

bool Semaphore::TryAcquire() {
  std::uint32_t n = permits_.load(std::memory_order_relaxed);
  while (n != 0) {
    if (permits_.compare_exchange_weak(n, n - 1, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

bool Semaphore::Acquire(const Deadline& deadline) {
  for (int i = 0; i < kSpinsBeforeSleep; ++i) {
    if (TryAcquire()) return true;
    if (deadline.Passed()) return false;
    CpuRelax();
  }
  for (;;) {
    if (TryAcquire()) return true;
    if (deadline.Passed()) return false;
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    FutexWait(permits_, 0, deadline);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
  }
}

}  // namespace veltrane
