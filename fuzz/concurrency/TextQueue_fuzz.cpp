// libFuzzer target: TextQueue driven by a program read from the input, with
// a std::deque of payloads as the model. Every push, pop and bookkeeping step
// is checked against it, so a lost, reordered or corrupted item, a wrong
// refusal or broken offsets stop the run (__builtin_trap) like a crash.
//
// Input: a first byte choosing the capacity limit (high bit clear: none;
// else 1 KiB to 128 KiB, below the first buffer's size too), then
// operations: one byte each (its low bits pick the operation, its high bit
// asks a push to be unique) followed by the operands it reads. Missing
// operand bytes read as 0.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "concurrency/TextQueue.h"

namespace {

using veltrane::TextQueue;

void RoutineA() {}
void RoutineB() {}
constexpr TextQueue::Routine kRoutines[] = {nullptr, &RoutineA, &RoutineB};

constexpr std::int64_t kLengthBytes = 4;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  template <typename T>
  T Value() {
    unsigned char bytes[sizeof(T)] = {};
    for (auto& b : bytes) b = Byte();
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  // A payload of up to 255 input bytes, repeated up to 16 times, so that a
  // short input can still fill and grow the buffer.
  std::string Payload() {
    const std::size_t length = Byte();
    const std::size_t repeat = 1 + (Byte() & 0x0F);
    std::string piece;
    for (std::size_t i = 0; i < length; ++i) piece += static_cast<char>(Byte());
    std::string payload;
    for (std::size_t i = 0; i < repeat; ++i) payload += piece;
    return payload;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

template <typename T>
std::string Bytes(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T Load(const std::string& bytes) {
  T value;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

enum class Equality { kBytes, kFloat, kDouble, kDay };

bool Equal(Equality how, const std::string& queued, const std::string& pushed) {
  switch (how) {
    case Equality::kBytes:
      return queued == pushed;
    case Equality::kFloat:
      return Load<float>(queued) == Load<float>(pushed);
    case Equality::kDouble:
      return std::fabs(Load<double>(queued) - Load<double>(pushed)) <= 1e-7;
    case Equality::kDay: {
      auto clamp = [](double d) { return std::clamp(d, TextQueue::kMinDay, TextQueue::kMaxDay); };
      return clamp(Load<double>(queued)) == clamp(Load<double>(pushed));
    }
  }
  return false;
}

class Checker {
 public:
  explicit Checker(std::int32_t limit) : limit_(limit), queue_(limit) {}

  // The outcome a push of `payload` must have, from the documented rules:
  // a unique push finds an equal item of the same length; else the item fits
  // after the last one, or after reclaiming consumed space when that pays
  // off, or the buffer grows by need + step within the limit.
  bool PushExpected(const std::string& payload, bool unique, Equality how) {
    if (unique && !payload.empty()) {
      for (const std::string& item : items_) {
        if (item.size() == payload.size() && Equal(how, item, payload)) return false;
      }
    }
    const std::int64_t need = static_cast<std::int64_t>(payload.size()) + kLengthBytes;
    return queue_.WriteOffset() + need <= queue_.Capacity() || RoomExpected(need);
  }

  // EnsureRoom's outcome: it reclaims or grows even when the need would fit.
  bool RoomExpected(std::int64_t need) {
    if (need <= 0) return true;
    const std::int64_t capacity = queue_.Capacity();
    const std::int64_t write = queue_.WriteOffset();
    const std::int64_t read = queue_.ReadOffset();
    if (read > 0 && capacity - (write - read) >= need) return true;
    const std::int64_t grown = need + capacity + queue_.GrowStep();
    return grown <= limit_;
  }

  void AfterPush(bool pushed, bool expected, std::string payload) {
    if (pushed != expected) __builtin_trap();
    if (pushed) {
      bytes_ += kLengthBytes + static_cast<std::int64_t>(payload.size());
      items_.push_back(std::move(payload));
    }
  }

  // Pops of a fixed-size kind: the stored value for an item of the kind's
  // size, the empty value for any other item or an empty queue.
  template <typename T>
  void CheckFixedPop(bool popped, const T& value) {
    T expected{};
    const bool any = !items_.empty();
    if (any && items_.front().size() == sizeof(T)) expected = Load<T>(items_.front());
    if (popped != any) __builtin_trap();
    if (std::memcmp(&value, &expected, sizeof(T)) != 0) __builtin_trap();
    if (any) Consume();
  }

  void CheckBoolPop(bool popped, bool value) {
    bool expected = false;
    const bool any = !items_.empty();
    if (any && items_.front().size() == 4) expected = Load<std::int32_t>(items_.front()) != 0;
    if (popped != any || value != expected) __builtin_trap();
    if (any) Consume();
  }

  void CheckBytesPop(bool popped, const std::string& value) {
    const bool any = !items_.empty();
    if (popped != any) __builtin_trap();
    if (value != (any ? items_.front() : std::string())) __builtin_trap();
    if (any) Consume();
  }

  void CheckBookkeeping() {
    const std::int64_t capacity = queue_.Capacity();
    const std::int64_t write = queue_.WriteOffset();
    const std::int64_t read = queue_.ReadOffset();
    if (read < 0 || read > write || write > capacity || capacity > limit_) __builtin_trap();
    if (write - read != bytes_) __builtin_trap();
    if (queue_.Count() != static_cast<std::int32_t>(items_.size())) __builtin_trap();
  }

  void Clear() {
    queue_.Clear();
    items_.clear();
    bytes_ = 0;
  }

  TextQueue& queue() { return queue_; }

 private:
  void Consume() {
    bytes_ -= kLengthBytes + static_cast<std::int64_t>(items_.front().size());
    items_.pop_front();
  }

  const std::int32_t limit_;
  TextQueue queue_;
  std::deque<std::string> items_;
  std::int64_t bytes_ = 0;
};

template <typename T>
void Push(Checker& checker, bool (TextQueue::*push)(T, bool), T value, bool unique,
          Equality how = Equality::kBytes) {
  const std::string payload = Bytes(value);
  const bool expected = checker.PushExpected(payload, unique, how);
  checker.AfterPush((checker.queue().*push)(value, unique), expected, payload);
}

template <typename T>
void PopFixed(Checker& checker, bool (TextQueue::*pop)(T&)) {
  T value;
  std::memset(&value, 0x5A, sizeof value);
  const bool popped = (checker.queue().*pop)(value);
  checker.CheckFixedPop(popped, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const std::uint8_t limitByte = in.Byte();
  const std::int32_t limit =
      (limitByte & 0x80) ? 1024 * (1 + (limitByte & 0x7F)) : TextQueue::kMaxCapacity;
  Checker checker(limit);
  TextQueue& queue = checker.queue();

  while (!in.Done()) {
    const std::uint8_t op = in.Byte();
    const bool unique = (op & 0x80) != 0;
    switch ((op & 0x7F) % 26) {
      case 0:
        Push(checker, &TextQueue::PushByte, in.Value<std::uint8_t>(), unique);
        break;
      case 1:
        Push(checker, &TextQueue::PushShort, in.Value<std::int16_t>(), unique);
        break;
      case 2:
        Push(checker, &TextQueue::PushInt, in.Value<std::int32_t>(), unique);
        break;
      case 3:
        Push(checker, &TextQueue::PushLong, in.Value<std::int64_t>(), unique);
        break;
      case 4:
        Push(checker, &TextQueue::PushFloat, in.Value<float>(), unique, Equality::kFloat);
        break;
      case 5:
        Push(checker, &TextQueue::PushDouble, in.Value<double>(), unique, Equality::kDouble);
        break;
      case 6: {
        const bool value = (in.Byte() & 1) != 0;
        const std::string payload = Bytes(std::int32_t{value ? 1 : 0});
        const bool expected = checker.PushExpected(payload, unique, Equality::kBytes);
        checker.AfterPush(queue.PushBool(value, unique), expected, payload);
        break;
      }
      case 7:
        Push(checker, &TextQueue::PushDateTime, in.Value<double>(), unique, Equality::kDay);
        break;
      case 8:
        Push(checker, &TextQueue::PushRoutine, kRoutines[in.Byte() % 3], unique);
        break;
      case 9: {
        const std::string payload = in.Payload();
        const bool expected = checker.PushExpected(payload, unique, Equality::kBytes);
        checker.AfterPush(queue.PushText(payload, unique), expected, payload);
        break;
      }
      case 10: {
        const std::string payload = in.Payload();
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
        const bool expected = checker.PushExpected(payload, unique, Equality::kBytes);
        checker.AfterPush(queue.PushBytes(bytes, unique), expected, payload);
        break;
      }
      case 11:
        PopFixed(checker, &TextQueue::PopByte);
        break;
      case 12:
        PopFixed(checker, &TextQueue::PopShort);
        break;
      case 13:
        PopFixed(checker, &TextQueue::PopInt);
        break;
      case 14:
        PopFixed(checker, &TextQueue::PopLong);
        break;
      case 15:
        PopFixed(checker, &TextQueue::PopFloat);
        break;
      case 16:
        PopFixed(checker, &TextQueue::PopDouble);
        break;
      case 17: {
        bool value = true;
        const bool popped = queue.PopBool(value);
        checker.CheckBoolPop(popped, value);
        break;
      }
      case 18:
        PopFixed(checker, &TextQueue::PopDateTime);
        break;
      case 19:
        PopFixed(checker, &TextQueue::PopRoutine);
        break;
      case 20: {
        std::string text = "stale";
        const bool popped = queue.PopText(text);
        checker.CheckBytesPop(popped, text);
        break;
      }
      case 21: {
        std::vector<std::uint8_t> bytes = {1, 2, 3};
        const bool popped = queue.PopBytes(bytes);
        checker.CheckBytesPop(popped, std::string(bytes.begin(), bytes.end()));
        break;
      }
      case 22:
        checker.Clear();
        break;
      case 23: {
        // Steps from below the floor to 256 KiB; 0 asks for the default.
        const auto raw = in.Value<std::int16_t>();
        const std::optional<std::int32_t> step =
            raw == 0 ? std::nullopt : std::optional<std::int32_t>(raw * 8);
        const std::int32_t newStep =
            step ? std::max(*step, TextQueue::kMinGrowStep) : TextQueue::kDefaultGrowStep;
        const bool expected = !(queue.Capacity() < newStep && newStep > limit);
        if (queue.SetGrowStep(step) != expected) __builtin_trap();
        // The step is kept even when the buffer could not grow to it.
        if (queue.GrowStep() != newStep) __builtin_trap();
        break;
      }
      case 24: {
        std::lock_guard guard(queue);
        queue.Compact();
        if (queue.ReadOffset() != 0) __builtin_trap();
        break;
      }
      case 25: {
        const std::int32_t need = in.Value<std::int16_t>() * 4;
        std::lock_guard guard(queue);
        const bool expected = checker.RoomExpected(need);
        if (queue.EnsureRoom(need) != expected) __builtin_trap();
        if (expected && queue.Capacity() - queue.WriteOffset() < need) __builtin_trap();
        break;
      }
      default:
        continue;
    }
    checker.CheckBookkeeping();
  }
  checker.CheckBookkeeping();
  return 0;
}
