/*
 * Collects UTF-16 text in one pool buffer that is replaced by a larger one as it fills. Both
 * appends go through Reserve, which secures the space or marks the builder failed.
 */
#include "json/TextBuilder.h"

#include <cstring>

#include "json/JsonPool.h"

namespace veltrane {

TextBuilder::TextBuilder(JsonPool* pool, size_t capacityBytes) : pool_(pool) {
  capacity_ = capacityBytes > 0 ? capacityBytes : kDefaultCapacity;
  // One code unit, the NUL, is the least the buffer must hold.
  if (capacity_ < 2) capacity_ = 2;
  buffer_ = static_cast<char16_t*>(pool_->Allocate(capacity_));
  failed_ = buffer_ == nullptr;
}

TextBuilder::~TextBuilder() { pool_->Release(buffer_); }

bool TextBuilder::Reserve(size_t more) {
  if (failed_) return false;
  // Keeps the byte sums below from wrapping; the comma expression sets the flag and returns false.
  if (more > (SIZE_MAX / 4) - length_) return failed_ = true, false;
  size_t needed = 2 * (length_ + more) + 2;
  if (capacity_ >= needed) return true;
  // With 1024 bytes holding 500 units, 20 more need 1042, so the new buffer gets 2048 + 40 + 2 =
  // 2090.
  size_t grown = 2 * capacity_ + 2 * more + 2;
  if (grown < needed) grown = needed;
  auto* fresh = static_cast<char16_t*>(pool_->Allocate(grown));
  if (!fresh) return failed_ = true, false;
  std::memcpy(fresh, buffer_, length_ * sizeof(char16_t));
  pool_->Release(buffer_);
  buffer_ = fresh;
  capacity_ = grown;
  return true;
}

// The text must not point into this buffer, since growth releases the old one before the copy.
void TextBuilder::Append(std::u16string_view text) {
  if (text.empty() || !Reserve(text.size())) return;
  std::memcpy(buffer_ + length_, text.data(), text.size() * sizeof(char16_t));
  length_ += text.size();
  buffer_[length_] = 0;
}

void TextBuilder::AppendRepeated(char16_t unit, size_t count) {
  if (!Reserve(count)) return;
  for (size_t k = 0; k < count; ++k) buffer_[length_ + k] = unit;
  length_ += count;
  buffer_[length_] = 0;
}

}  // namespace veltrane
