#pragma once

namespace veltrane {

// The part of the window system that code below the window model needs: which
// thread is the window's thread, and a way to dispatch that thread's pending
// messages while it waits. The window system of the running front end installs
// itself here; without one, no thread is the window's thread and pumping does
// nothing, which is what tests and plain worker code want.
class MessagePump {
 public:
  virtual ~MessagePump() = default;

  // True when the calling thread is the window's thread. Any thread may ask.
  [[nodiscard]] virtual bool IsWindowThread() const = 0;

  // Dispatches every message pending for the window's thread, then returns.
  // Only called on the window's thread.
  virtual void DispatchPending() = 0;
};

// Installs the process-wide pump (nullptr removes it). The pump must outlive
// every thread that may still pump through it.
void InstallMessagePump(MessagePump* pump);

// True when a pump is installed and the caller is on the window's thread.
[[nodiscard]] bool OnWindowThread();

// Dispatches the calling thread's pending window messages and returns. Only
// the window's thread has any; on every other thread this returns at once.
void PumpMessages();

}  // namespace veltrane
