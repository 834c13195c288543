#include "concurrency/TextQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace veltrane {
namespace {

// Each record starts with its payload length as a 32-bit signed value. Records
// sit at any byte offset, so lengths and values go through memcpy.
constexpr std::int32_t kLengthBytes = sizeof(std::int32_t);

std::int32_t LoadLength(const unsigned char* at) {
  std::int32_t length;
  std::memcpy(&length, at, sizeof length);
  return length;
}

void StoreLength(unsigned char* at, std::int32_t length) {
  std::memcpy(at, &length, sizeof length);
}

template <typename T>
T LoadValue(const void* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

bool BytesEqual(const unsigned char* queued, const void* pushed, std::size_t length) {
  return std::memcmp(queued, pushed, length) == 0;
}

bool FloatsEqual(const unsigned char* queued, const void* pushed, std::size_t) {
  return LoadValue<float>(queued) == LoadValue<float>(pushed);
}

bool DoublesClose(const unsigned char* queued, const void* pushed, std::size_t) {
  return std::fabs(LoadValue<double>(queued) - LoadValue<double>(pushed)) <= 1e-7;
}

double ClampDay(double days) { return std::clamp(days, TextQueue::kMinDay, TextQueue::kMaxDay); }

bool DaysEqual(const unsigned char* queued, const void* pushed, std::size_t) {
  return ClampDay(LoadValue<double>(queued)) == ClampDay(LoadValue<double>(pushed));
}

// A pop step for the fixed-size kinds: the kind's empty value first, the stored
// value only when the item has exactly the kind's length.
template <typename T>
auto TakeFixed(T& value) {
  value = T{};
  return [&value](const unsigned char* payload, std::int32_t length) {
    if (length == static_cast<std::int32_t>(sizeof(T))) std::memcpy(&value, payload, sizeof(T));
    return true;
  };
}

}  // namespace

TextQueue::TextQueue(std::int32_t capacityLimit) : capacityLimit_(capacityLimit) {
  // Without a first buffer the queue still works: the first push asks again.
  (void)ResizeBuffer(kDefaultGrowStep);
}

TextQueue::~TextQueue() = default;

bool TextQueue::ResizeBuffer(std::int64_t size) {
  if (size <= 0 || size > capacityLimit_) return false;
  // Growth into room allocated ahead, and a shrink of an allocation small
  // enough to keep, only move the capacity.
  if (size <= allocated_ && (size > capacity_ || allocated_ <= kKeptBytes)) {
    capacity_ = static_cast<std::int32_t>(size);
    return true;
  }
  // Growth steps are linear, so a long burst would otherwise move the whole
  // buffer on each step; allocating half again ahead keeps the copies few.
  // A shrink gives back what lies above the new size and kKeptBytes: pages
  // given back cost a fault each when the next burst needs them again.
  std::int64_t allocate = std::max(size, kKeptBytes);
  if (size > capacity_) {
    allocate = std::min<std::int64_t>(std::max(size, allocated_ + allocated_ / 2), capacityLimit_);
  }
  void* resized = std::realloc(buffer_.get(), static_cast<std::size_t>(allocate));
  if (resized == nullptr && allocate > size) {
    allocate = size;
    resized = std::realloc(buffer_.get(), static_cast<std::size_t>(allocate));
  }
  if (resized == nullptr) return false;
  (void)buffer_.release();
  buffer_.reset(static_cast<unsigned char*>(resized));
  capacity_ = static_cast<std::int32_t>(size);
  allocated_ = allocate;
  return true;
}

void TextQueue::Reclaim() {
  const std::int32_t queued = writeOffset_ - readOffset_;
  if (queued > 0) std::memmove(buffer_.get(), buffer_.get() + readOffset_, queued);
  writeOffset_ = queued;
  readOffset_ = 0;
}

bool TextQueue::EnsureRoom(std::int32_t need) {
  if (need <= 0) return true;
  // Consumed space is won back before any growth, so a buffer grows only
  // when what is really queued no longer fits.
  if (readOffset_ > 0) {
    Reclaim();
    if (capacity_ - writeOffset_ >= need) return true;
  }
  // Growth is linear: the need plus one step. The sum is taken in 64 bits so a
  // size past the 32-bit capacity is refused, not wrapped.
  return ResizeBuffer(std::int64_t{need} + capacity_ + growStep_);
}

void TextQueue::Compact() {
  if (readOffset_ > 0) Reclaim();
  // From a pop this runs only once readOffset >= growStep, so it shrinks. A
  // resize that fails leaves the old buffer, which is still correct.
  (void)ResizeBuffer(std::int64_t{writeOffset_} + growStep_);
}

bool TextQueue::SetGrowStep(std::optional<std::int32_t> step) {
  std::lock_guard guard(*this);
  // The step is taken first and kept even when the buffer cannot grow to it:
  // it is also the growth added to every later resize, which may still
  // succeed. A buffer left below the step stays correct, because every
  // resize keeps the old buffer when it fails, Clear and Compact included.
  growStep_ = step ? std::max(*step, kMinGrowStep) : kDefaultGrowStep;
  return capacity_ >= growStep_ || ResizeBuffer(growStep_);
}

void TextQueue::Clear() {
  std::lock_guard guard(*this);
  if (count_.load(std::memory_order_relaxed) > 0) {
    writeOffset_ = 0;
    readOffset_ = 0;
    count_.store(0, std::memory_order_relaxed);
    (void)ResizeBuffer(growStep_);
  }
  // What shrinks kept for the next backlog goes back now.
  if (allocated_ > capacity_ && capacity_ > 0) {
    void* trimmed = std::realloc(buffer_.get(), static_cast<std::size_t>(capacity_));
    if (trimmed != nullptr) {
      (void)buffer_.release();
      buffer_.reset(static_cast<unsigned char*>(trimmed));
      allocated_ = capacity_;
    }
  }
}

bool TextQueue::Push(const void* payload, std::size_t length, bool unique, PayloadEquals equals) {
  if (length > static_cast<std::size_t>(kMaxCapacity - kLengthBytes)) return false;
  const auto n = static_cast<std::int32_t>(length);
  const std::int32_t need = n + kLengthBytes;

  std::lock_guard guard(*this);
  if (unique && n > 0) {
    const unsigned char* buffer = buffer_.get();
    for (std::int32_t at = readOffset_; at < writeOffset_;) {
      const std::int32_t itemLength = LoadLength(buffer + at);
      if (itemLength == n && equals(buffer + at + kLengthBytes, payload, length)) return false;
      at += kLengthBytes + std::max(itemLength, 0);
    }
  }
  if (std::int64_t{writeOffset_} + need > capacity_ && !EnsureRoom(need)) return false;

  unsigned char* at = buffer_.get() + writeOffset_;
  StoreLength(at, n);
  if (n > 0) std::memcpy(at + kLengthBytes, payload, length);
  writeOffset_ += need;
  count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return true;
}

template <typename Take>
bool TextQueue::Pop(Take take) {
  std::lock_guard guard(*this);
  if (count_.load(std::memory_order_relaxed) <= 0) return false;
  const unsigned char* at = buffer_.get() + readOffset_;
  const std::int32_t n = LoadLength(at);
  if (!take(at + kLengthBytes, n)) return false;
  readOffset_ += kLengthBytes + std::max(n, 0);
  count_.store(count_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  // Reclaiming once a whole step has been consumed bounds the dead space at
  // the front, and lets a drained backlog give its memory back. A backlog
  // longer than the step is moved once per step popped, not once per pop.
  if (readOffset_ >= growStep_) Compact();
  return true;
}

bool TextQueue::PushByte(std::uint8_t value, bool unique) {
  return Push(&value, sizeof value, unique, BytesEqual);
}

bool TextQueue::PopByte(std::uint8_t& value) { return Pop(TakeFixed(value)); }

bool TextQueue::PushShort(std::int16_t value, bool unique) {
  return Push(&value, sizeof value, unique, BytesEqual);
}

bool TextQueue::PopShort(std::int16_t& value) { return Pop(TakeFixed(value)); }

bool TextQueue::PushInt(std::int32_t value, bool unique) {
  return Push(&value, sizeof value, unique, BytesEqual);
}

bool TextQueue::PopInt(std::int32_t& value) { return Pop(TakeFixed(value)); }

bool TextQueue::PushLong(std::int64_t value, bool unique) {
  return Push(&value, sizeof value, unique, BytesEqual);
}

bool TextQueue::PopLong(std::int64_t& value) { return Pop(TakeFixed(value)); }

bool TextQueue::PushFloat(float value, bool unique) {
  return Push(&value, sizeof value, unique, FloatsEqual);
}

bool TextQueue::PopFloat(float& value) { return Pop(TakeFixed(value)); }

bool TextQueue::PushDouble(double value, bool unique) {
  return Push(&value, sizeof value, unique, DoublesClose);
}

bool TextQueue::PopDouble(double& value) { return Pop(TakeFixed(value)); }

bool TextQueue::PushBool(bool value, bool unique) {
  const std::int32_t word = value ? 1 : 0;
  return Push(&word, sizeof word, unique, BytesEqual);
}

bool TextQueue::PopBool(bool& value) {
  std::int32_t word = 0;
  const bool taken = Pop(TakeFixed(word));
  value = word != 0;
  return taken;
}

bool TextQueue::PushDateTime(double days, bool unique) {
  return Push(&days, sizeof days, unique, DaysEqual);
}

bool TextQueue::PopDateTime(double& days) { return Pop(TakeFixed(days)); }

bool TextQueue::PushRoutine(Routine routine, bool unique) {
  return Push(&routine, sizeof routine, unique, BytesEqual);
}

bool TextQueue::PopRoutine(Routine& routine) { return Pop(TakeFixed(routine)); }

bool TextQueue::PushText(std::string_view text, bool unique) {
  return Push(text.data(), text.size(), unique, BytesEqual);
}

bool TextQueue::PopText(std::string& text) {
  text.clear();
  return Pop([&text](const unsigned char* payload, std::int32_t length) {
    if (length <= 0) return true;
    // Out of memory for the copy: the line stays queued rather than lost.
    try {
      text.assign(reinterpret_cast<const char*>(payload), static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
      text.clear();
      return false;
    }
    return true;
  });
}

bool TextQueue::PushBytes(std::span<const std::uint8_t> bytes, bool unique) {
  return Push(bytes.data(), bytes.size(), unique, BytesEqual);
}

bool TextQueue::PopBytes(std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  return Pop([&bytes](const unsigned char* payload, std::int32_t length) {
    if (length <= 0) return true;
    try {
      bytes.assign(payload, payload + length);
    } catch (const std::bad_alloc&) {
      bytes.clear();
      return false;
    }
    return true;
  });
}

std::int32_t TextQueue::Capacity() {
  std::lock_guard guard(*this);
  return capacity_;
}

std::int32_t TextQueue::GrowStep() {
  std::lock_guard guard(*this);
  return growStep_;
}

std::int32_t TextQueue::ReadOffset() {
  std::lock_guard guard(*this);
  return readOffset_;
}

std::int32_t TextQueue::WriteOffset() {
  std::lock_guard guard(*this);
  return writeOffset_;
}

}  // namespace veltrane
