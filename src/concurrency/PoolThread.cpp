/*
 * Starts a pthread with a chosen stack size and tracks in joinable_ whether it still has to be
 * joined. Start hands the body and its arguments over in a heap block that the new thread frees. A
 * successful join clears joinable_, after which further joins return at once.
 */
#include "concurrency/PoolThread.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>

namespace veltrane {
namespace {

// Instrumented code has several times the stack frames of plain code; a stack
// that is ample in a release build would overflow under a sanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kStackFloor = 64 * 1024;
#else
constexpr std::size_t kStackFloor = 16 * 1024;
#endif

struct StartBlock {
  PoolThread::Body body;
  void* context;
  int parameter;
};

void* Trampoline(void* raw) {
  // Taking ownership first frees the block once the body has returned.
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(raw));
  block->body(block->context, block->parameter);
  return nullptr;
}

}  // namespace

std::size_t PoolThread::MinimumStack() {
  const long platform = sysconf(_SC_THREAD_STACK_MIN);
  // sysconf gives -1 when it has no value; the floor then decides alone.
  return std::max(kStackFloor, platform > 0 ? static_cast<std::size_t>(platform) : 0);
}

PoolThread::~PoolThread() { Join(); }

PoolThread::PoolThread(PoolThread&& other) noexcept
    : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}

PoolThread& PoolThread::operator=(PoolThread&& other) noexcept {
  if (this != &other) {
    // The thread held so far must end before its handle is overwritten, or nobody could join it
    // any more; this blocks until its body returns.
    Join();
    handle_ = other.handle_;
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

bool PoolThread::Start(std::size_t stackBytes, Body body, void* context, int parameter) {
  if (joinable_) return false;
  std::unique_ptr<StartBlock> block;
  try {
    block = std::make_unique<StartBlock>(StartBlock{body, context, parameter});
  } catch (const std::bad_alloc&) {
    return false;
  }

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  bool sized = false;
  if (stackBytes > 0) {
    sized = pthread_attr_setstacksize(&attributes, std::max(stackBytes, MinimumStack())) == 0;
  }
  // The block stays owned here until a thread exists, so the retry below can pass it again and a
  // final failure frees it.
  int result = pthread_create(&handle_, &attributes, &Trampoline, block.get());
  if (result == EINVAL && sized) {
    // The size left no room for the thread's own storage; the default serves.
    pthread_attr_destroy(&attributes);
    pthread_attr_init(&attributes);
    result = pthread_create(&handle_, &attributes, &Trampoline, block.get());
  }
  pthread_attr_destroy(&attributes);
  if (result != 0) return false;
  block.release();  // the thread owns it now
  joinable_ = true;
  return true;
}

bool PoolThread::TryJoin() {
  if (!joinable_) return true;
  if (pthread_tryjoin_np(handle_, nullptr) != 0) return false;
  joinable_ = false;
  return true;
}

bool PoolThread::JoinFor(std::chrono::milliseconds timeout) {
  if (!joinable_) return true;
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  // pthread_timedjoin_np wants an absolute realtime moment with tv_nsec below one second, so the
  // excess is carried: 1500 ms added to 700,000,000 ns gives ns = 1,200,000,000, hence 2 more
  // seconds and 200,000,000 ns.
  const long long ns = until.tv_nsec + static_cast<long long>(timeout.count()) % 1000 * 1'000'000;
  until.tv_sec += static_cast<time_t>(timeout.count() / 1000 + ns / 1'000'000'000);
  until.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  if (pthread_timedjoin_np(handle_, nullptr, &until) != 0) return false;
  joinable_ = false;
  return true;
}

void PoolThread::Join() {
  if (!joinable_) return;
  pthread_join(handle_, nullptr);
  joinable_ = false;
}

}  // namespace veltrane
