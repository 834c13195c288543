#pragma once

#include <pthread.h>

#include <chrono>
#include <cstddef>

namespace veltrane {

// Owns one joinable POSIX thread started with a chosen stack reservation,
// which std::thread cannot set. The owner joins it; the destructor joins a
// thread that is still owned, so a PoolThread never outlives its thread
// silently.
//
// Thread safety: one owner at a time; the join operations must not be called
// from the thread itself.
class PoolThread {
 public:
  using Body = void (*)(void* context, int parameter);

  PoolThread() = default;
  ~PoolThread();
  PoolThread(PoolThread&& other) noexcept;
  PoolThread& operator=(PoolThread&& other) noexcept;
  PoolThread(const PoolThread&) = delete;
  PoolThread& operator=(const PoolThread&) = delete;

  // Starts body(context, parameter) on a new thread whose stack reserves
  // stackBytes (0 = the system default; small values are raised to the
  // platform's floor). False when no thread could be started; *this is then
  // left empty. Must be called on an empty PoolThread.
  [[nodiscard]] bool Start(std::size_t stackBytes, Body body, void* context, int parameter);

  [[nodiscard]] bool Joinable() const { return joinable_; }

  // Joins when the thread has already ended. True when nothing is left to join.
  bool TryJoin();
  // Waits up to timeout for the thread to end and joins it. True when joined
  // (or there was nothing to join).
  bool JoinFor(std::chrono::milliseconds timeout);
  void Join();

  // The smallest stack this platform gives a thread of ours.
  [[nodiscard]] static std::size_t MinimumStack();

 private:
  pthread_t handle_{};
  bool joinable_ = false;
};

}  // namespace veltrane
