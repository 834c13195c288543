#pragma once

// Runs a piece of a test on a thread whose stack is as small as a pool
// worker's, so that a routine that recurses on shop data fails the test by
// overflowing there (a crash) instead of passing on the main thread's 8 MiB.

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace veltrane::testing {

// The stack of a monitoring run's workers.
inline constexpr std::size_t kWorkerStackBytes = 128 * 1024;

// Runs `body` on a new thread with a stack of `bytes` and waits for it to
// end. False when the thread could not be started (body did not run).
inline bool RunOnWorkerStack(const std::function<void()>& body,
                             std::size_t bytes = kWorkerStackBytes) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool sized = pthread_attr_setstacksize(&attributes, bytes) == 0;
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  const bool started = sized && pthread_create(&thread, &attributes, run,
                                               const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace veltrane::testing
