#pragma once

#include <atomic>
#include <cstdint>

#include "concurrency/Deadline.h"

namespace veltrane {

// Thin wrappers over the Linux futex calls that the pool's parked workers and events
// sleep on. Both are process-private. Any thread may call them.

// Sleeps while word still holds expected, until woken, until the deadline, or
// spuriously. Callers always re-check their condition after it returns.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const Deadline& deadline);

// Wakes up to count threads sleeping in FutexWait on word.
void FutexWake(std::atomic<std::uint32_t>& word, int count);

// A processor hint for short spin loops.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace veltrane
