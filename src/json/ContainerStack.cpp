/*
 * Moves the open containers into a larger pool block when Push finds the current array full, and
 * releases the last block on destruction.
 */
#include "json/ContainerStack.h"

#include <cstring>

#include "json/JsonPool.h"

namespace veltrane {

ContainerStack::~ContainerStack() {
  if (entries_ != inline_) pool_->Release(entries_);
}

bool ContainerStack::Grow() {
  size_t grownCapacity = entries_ == inline_ ? kFirstBlock : 2 * capacity_;
  auto* grown = static_cast<Entry*>(pool_->Allocate(grownCapacity * sizeof(Entry)));
  if (!grown) return false;
  std::memcpy(grown, entries_, depth_ * sizeof(Entry));
  // Released only after the copy; the inline array is no pool block.
  if (entries_ != inline_) pool_->Release(entries_);
  entries_ = grown;
  capacity_ = grownCapacity;
  return true;
}

}  // namespace veltrane
