#pragma once

namespace veltrane {

// The part of the window system that code below the window model needs: which
// thread is the window's thread, and a way to dispatch that thread's pending
// messages while it waits. Whoever waits with pumping on is handed the pump
// of its window (a pool is given one, Delay takes one); without one, no
// thread is the window's thread and pumping does nothing, which is what tests
// and plain worker code want.
class MessagePump {
 public:
  virtual ~MessagePump() = default;

  // True when the calling thread is the window's thread. Any thread may ask.
  [[nodiscard]] virtual bool IsWindowThread() const = 0;

  // Dispatches every message pending for the window's thread, then returns.
  // Only called on the window's thread.
  virtual void DispatchPending() = 0;
};

// True when there is a pump and the caller is on its window's thread.
[[nodiscard]] inline bool OnWindowThread(const MessagePump* pump) {
  return pump != nullptr && pump->IsWindowThread();
}

// Dispatches the calling thread's pending window messages and returns. Only
// the window's thread has any; on every other thread, and without a pump,
// this returns at once.
inline void PumpMessages(MessagePump* pump) {
  if (OnWindowThread(pump)) pump->DispatchPending();
}

}  // namespace veltrane
