#pragma once

#include <cstddef>
#include <string_view>

namespace veltrane {

class JsonPool;

// The writer's output: UTF-16 text in one growing buffer of a document's
// pool, always NUL-terminated. The buffer starts at 1024 bytes (or the
// caller's positive size) and, when n more units would not fit, grows to
// 2 x capacity + 2n + 2 bytes. Owns its buffer and gives it back when it
// goes. A failed growth marks the builder failed; later appends do nothing.
// One thread.
class TextBuilder {
 public:
  static constexpr size_t kDefaultCapacity = 1024;

  TextBuilder(JsonPool* pool, size_t capacityBytes);
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;
  ~TextBuilder();

  void Append(std::u16string_view text);
  void Append(char16_t unit) { Append(std::u16string_view(&unit, 1)); }
  void AppendRepeated(char16_t unit, size_t count);

  [[nodiscard]] bool Failed() const { return failed_; }
  [[nodiscard]] std::u16string_view View() const { return {buffer_, length_}; }
  [[nodiscard]] size_t CapacityBytes() const { return capacity_; }

 private:
  bool Reserve(size_t more);

  JsonPool* pool_;
  char16_t* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t length_ = 0;
  bool failed_ = false;
};

}  // namespace veltrane
