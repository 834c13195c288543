/*
 * Runs a window's event loop as a plain queue of posted functions. RunWindow makes the calling
 * thread the window's thread, reports the creation, then takes calls until quit_ is set;
 * DispatchPending lets a call that is itself waiting run further ones nested inside it. One mutex
 * guards the queue, the flags and the thread id, and calls run outside it, so they may post or
 * quit themselves.
 */
#include "monitor/HeadlessWindowSystem.h"

#include <future>

#include "monitor/BrowserOpener.h"

namespace veltrane {

HeadlessWindowSystem::HeadlessWindowSystem(WindowModel& model) : WindowSystem(model) {}

HeadlessWindowSystem::~HeadlessWindowSystem() { Quit(); }

int HeadlessWindowSystem::RunWindow() {
  {
    std::lock_guard lock(mutex_);
    windowThread_ = std::this_thread::get_id();
  }
  if (WindowEvents* events = Events()) events->OnWindowCreated();
  {
    std::lock_guard lock(mutex_);
    createdDone_ = true;
  }
  created_.notify_all();
  std::function<void()> call;
  while (TakeNext(call, true)) {
    call();
    // Frees what the call captured now; otherwise it would live on while the loop sleeps waiting
    // for the next one.
    call = nullptr;
  }
  std::lock_guard lock(mutex_);
  // From here no thread counts as the window's, so a later DispatchPending returns at once.
  windowThread_ = std::thread::id();
  return exitCode_;
}

void HeadlessWindowSystem::StartThread() {
  ownThread_ = std::thread([this] { RunWindow(); });
  std::unique_lock lock(mutex_);
  created_.wait(lock, [this] { return createdDone_ || quit_; });
}

void HeadlessWindowSystem::Quit(int exitCode) {
  {
    std::lock_guard lock(mutex_);
    // The first exit code stands: after Quit(3), the destructor's Quit() with 0 still leaves 3.
    if (!quit_) exitCode_ = exitCode;
    quit_ = true;
  }
  wake_.notify_all();
  created_.notify_all();
  // A thread cannot join itself, so on the window's own thread this only sets the flag, and the
  // loop ends once the current call returns.
  if (ownThread_.joinable() && ownThread_.get_id() != std::this_thread::get_id()) ownThread_.join();
}

void HeadlessWindowSystem::Close() {
  PostToWindowThread([this] {
    if (WindowEvents* events = Events()) events->OnWindowDestroyed();
  });
}

bool HeadlessWindowSystem::WaitIdle(std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(mutex_);
    if (quit_) return false;
  }
  // Shared with the posted call, which may run after this wait has timed out and returned.
  // std::function also needs a copyable callable, which a promise held by value would not give.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> reached = done->get_future();
  PostToWindowThread([done] { done->set_value(); });
  return reached.wait_for(timeout) == std::future_status::ready;
}

bool HeadlessWindowSystem::TakeNext(std::function<void()>& call, bool wait) {
  std::unique_lock lock(mutex_);
  if (wait) wake_.wait(lock, [this] { return quit_ || !calls_.empty(); });
  // quit_ is tested even when calls are queued, which is how a quit drops them.
  if (quit_ || calls_.empty()) return false;
  call = std::move(calls_.front());
  calls_.pop_front();
  return true;
}

void HeadlessWindowSystem::PostToWindowThread(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    if (quit_) return;
    calls_.push_back(std::move(call));
  }
  wake_.notify_one();
}

bool HeadlessWindowSystem::IsWindowThread() const {
  std::lock_guard lock(mutex_);
  return windowThread_ != std::thread::id() && windowThread_ == std::this_thread::get_id();
}

void HeadlessWindowSystem::DispatchPending() {
  if (!IsWindowThread()) return;
  // Only what is pending now: writers that keep posting must not keep a
  // waiting window thread here for ever.
  std::size_t pending;
  {
    std::lock_guard lock(mutex_);
    pending = calls_.size();
  }
  std::function<void()> call;
  for (; pending > 0 && TakeNext(call, false); --pending) {
    call();
    call = nullptr;
  }
}

void HeadlessWindowSystem::AppendCanvasLine(Control canvas, std::string text) {
  if (printer_) printer_(text);
  WindowSystem::AppendCanvasLine(canvas, std::move(text));
}

void HeadlessWindowSystem::PlayWav(const std::vector<std::uint8_t>& wav) {
  std::lock_guard lock(mutex_);
  ++soundsPlayed_;
  lastSound_ = wav;
}

void HeadlessWindowSystem::OpenInBrowser(const std::string& address) {
  if (opener_) {
    opener_(address);
  } else {
    SpawnDesktopOpener(address);
  }
}

int HeadlessWindowSystem::SoundsPlayed() const {
  std::lock_guard lock(mutex_);
  return soundsPlayed_;
}

std::vector<std::uint8_t> HeadlessWindowSystem::LastSound() const {
  std::lock_guard lock(mutex_);
  return lastSound_;
}

int HeadlessWindowSystem::ExitCode() const {
  std::lock_guard lock(mutex_);
  return exitCode_;
}

}  // namespace veltrane
