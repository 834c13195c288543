#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "concurrency/SpinCountMutex.h"

namespace veltrane {

// A locked first-in, first-out queue of typed items, kept as length-prefixed
// records in one contiguous byte buffer: a 32-bit length n, then n payload
// bytes, no kind tag. The event log is its user: any thread pushes a finished
// line, the window's thread pops the oldest one per feedback event.
//
// Ownership: the queue owns its buffer (malloc/realloc) and its lock; values go
// in and come out as copies, nothing handed out points into the buffer.
//
// Threads: every push, pop, Clear and SetGrowStep takes the queue's lock for its
// whole run, so any thread may call them. The lock is re-entrant: a caller may
// Lock, run several operations as one step, then Unlock (the log does exactly
// that around each push and pop). EnsureRoom and Compact expect the caller to
// hold the lock. Count reads without the lock and may be stale.
//
// Failures are results: a push answers false when it refused a duplicate or
// found no room (the item is not queued; consumed space may have been
// reclaimed); a pop on an empty queue answers false and stores the kind's empty
// value. Nothing throws.
//
// Not copyable or movable: a copy would share or duplicate a live lock.
class TextQueue {
 public:
  // The routine reference kind: a pointer-sized value, so its record is
  // sizeof(Routine) bytes (8 on 64-bit targets).
  using Routine = void (*)();

  static constexpr std::int32_t kDefaultGrowStep = 0x10000;
  static constexpr std::int32_t kMinGrowStep = 1024;
  // The largest buffer the queue will ask for: sizes and offsets are 32-bit
  // signed, so a buffer that would pass this is a push that found no room.
  static constexpr std::int32_t kMaxCapacity = INT32_MAX;

  // Sets the queue up with a kDefaultGrowStep-byte buffer. capacityLimit caps
  // the memory the buffer may take; asking for more counts as memory that
  // cannot be had, which lets tests reach the no-room paths. When even the
  // first buffer cannot be had, the queue starts with capacity 0 and tries
  // again on the first push.
  explicit TextQueue(std::int32_t capacityLimit = kMaxCapacity);
  ~TextQueue();

  TextQueue(const TextQueue&) = delete;
  TextQueue& operator=(const TextQueue&) = delete;

  // Makes room for need more bytes after the last queued item. Any consumed
  // space is reclaimed first (the queued items move to the front); when that
  // is not enough, the buffer grows to need + capacity + growStep. Caller
  // holds the lock and calls it when the item does not fit. False when the
  // buffer cannot grow (buffer unchanged, consumed space still reclaimed).
  [[nodiscard]] bool EnsureRoom(std::int32_t need);
  // Moves the queued items to the front and resizes the buffer to the queued
  // bytes + growStep. Caller holds the lock. A pop runs it once readOffset
  // reaches growStep. When the resize cannot be done the buffer keeps its
  // size.
  void Compact();
  // growStep = step with a floor of kMinGrowStep, or kDefaultGrowStep when
  // absent; a buffer smaller than that grows to it. False when it cannot
  // grow; the new growStep is kept all the same, and the buffer stays as it
  // was (smaller than growStep until a later resize).
  [[nodiscard]] bool SetGrowStep(std::optional<std::int32_t> step = std::nullopt);
  // The number of queued items, read without the lock: may be stale.
  [[nodiscard]] std::int32_t Count() const { return count_.load(std::memory_order_relaxed); }
  // Drops every item and resizes the buffer to growStep bytes (a shrink,
  // unless a SetGrowStep could not grow it; a resize that fails keeps the
  // buffer); the allocation kept beyond the capacity is given back too, also
  // when the queue was empty.
  void Clear();
  // Enter and leave the queue's re-entrant lock. Every Lock needs one Unlock on
  // the same thread. The log locks around each push and pop, which lock again
  // inside; that inner step costs only a look at the owner, no mutex call.
  void Lock() {
    const std::thread::id me = std::this_thread::get_id();
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    mutex_.lock();
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }
  void Unlock() {
    if (--depth_ > 0) return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }
  // The same, so std::lock_guard and std::scoped_lock can hold the lock.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

  // Pushes answer true when the item was queued. unique = true refuses an item
  // equal to one already queued (only items of the same record length are
  // compared). Pops answer true when they took the oldest item, whatever its
  // length; an item whose length does not fit the kind gives the kind's empty
  // value. On an empty queue they answer false with the empty value.
  bool PushByte(std::uint8_t value, bool unique = false);
  [[nodiscard]] bool PopByte(std::uint8_t& value);
  bool PushShort(std::int16_t value, bool unique = false);
  [[nodiscard]] bool PopShort(std::int16_t& value);
  bool PushInt(std::int32_t value, bool unique = false);
  [[nodiscard]] bool PopInt(std::int32_t& value);
  bool PushLong(std::int64_t value, bool unique = false);
  [[nodiscard]] bool PopLong(std::int64_t& value);
  // Equal for unique: equal as floats (so 0.0f equals -0.0f, NaN equals nothing).
  bool PushFloat(float value, bool unique = false);
  [[nodiscard]] bool PopFloat(float& value);
  // Equal for unique: differing by no more than 1e-7.
  bool PushDouble(double value, bool unique = false);
  [[nodiscard]] bool PopDouble(double& value);
  // Stored as a 32-bit 1 or 0; a pop gives true for any nonzero 32-bit item.
  bool PushBool(bool value, bool unique = false);
  [[nodiscard]] bool PopBool(bool& value);
  // A date-time as a day number: days since 1899-12-30, the fraction the time
  // of day. Equal for unique: equal after both are clamped to the day range
  // kMinDay to kMaxDay.
  static constexpr double kMinDay = -657434.0;
  static constexpr double kMaxDay = 2958465.0;
  bool PushDateTime(double days, bool unique = false);
  [[nodiscard]] bool PopDateTime(double& days);
  bool PushRoutine(Routine routine, bool unique = false);
  [[nodiscard]] bool PopRoutine(Routine& routine);
  // Text is GBK bytes; every byte of the string is stored, zero bytes too. An
  // empty text is a record of length 0 and is never refused as a duplicate.
  // A pop takes an item of any length as text. When no memory can be had for
  // the popped copy (here and in PopBytes), the pop answers false and the item
  // stays queued rather than being lost.
  bool PushText(std::string_view text, bool unique = false);
  [[nodiscard]] bool PopText(std::string& text);
  // An array of length 0 is queued without the duplicate walk. A pop takes an
  // item of any length as bytes.
  bool PushBytes(std::span<const std::uint8_t> bytes, bool unique = false);
  [[nodiscard]] bool PopBytes(std::vector<std::uint8_t>& bytes);

  // Read-only views of the buffer's bookkeeping, taken under the lock; for
  // tests and diagnostics. Capacity is the size the growth and shrink rules
  // give. The allocation behind it may be larger: while the buffer grows it
  // runs up to half again ahead, and a shrink keeps up to kKeptBytes of it
  // (handing back only what lies above), so a log that fills and drains
  // over and over does not hand its pages back and fault them in afresh on
  // every round. Only a backlog makes the allocation large; Clear and the
  // destructor give it all back.
  static constexpr std::int64_t kKeptBytes = std::int64_t{64} << 20;
  [[nodiscard]] std::int32_t Capacity();
  [[nodiscard]] std::int32_t GrowStep();
  [[nodiscard]] std::int32_t ReadOffset();
  [[nodiscard]] std::int32_t WriteOffset();

 private:
  struct FreeDeleter {
    void operator()(unsigned char* block) const { std::free(block); }
  };
  // Compares a queued payload of the pushed length with the pushed payload.
  using PayloadEquals = bool (*)(const unsigned char* queued, const void* pushed,
                                 std::size_t length);

  // Resizes the buffer to size bytes; false (buffer unchanged) when the memory
  // cannot be had or size passes the limit.
  bool ResizeBuffer(std::int64_t size);
  // Moves the queued bytes to the front of the buffer.
  void Reclaim();
  bool Push(const void* payload, std::size_t length, bool unique, PayloadEquals equals);
  // Takes the oldest item: hands its payload to take, then consumes it. False
  // on an empty queue or when take answers false (the item then stays queued).
  template <typename Take>
  bool Pop(Take take);

  // The lock: a mutex that spins briefly before it sleeps (the log's
  // critical section has a spin count), plus its holder and how often the
  // holder has entered. Only the holder writes its own id into owner_, so a thread that
  // reads its own id there holds the lock, and any other value means it does
  // not. depth_ is touched only by the holder and passes on with the mutex.
  SpinCountMutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;
  std::unique_ptr<unsigned char, FreeDeleter> buffer_;
  const std::int32_t capacityLimit_;
  std::int32_t capacity_ = 0;
  // Bytes actually allocated: capacity_ or, while growing, up to half again.
  std::int64_t allocated_ = 0;
  std::int32_t growStep_ = kDefaultGrowStep;
  std::int32_t writeOffset_ = 0;
  std::int32_t readOffset_ = 0;
  std::atomic<std::int32_t> count_{0};
};

}  // namespace veltrane
