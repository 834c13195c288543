#include "json/NodeArena.h"

#include <algorithm>

#include "json/JsonPool.h"

namespace veltrane {

void* NodeArena::TakeSlow(size_t bytes) {
  // Pieces fill whole pool blocks: two pages for a small document, growing
  // to the largest ordinary block for big ones.
  // Big records go to the pool directly, so a piece is never left mostly empty.
  constexpr size_t kDirect = 2048;
  if (bytes > kDirect) return pool_->Allocate(bytes);
  constexpr size_t kFirst = JsonPool::kMinBlockSize - JsonPool::kHeaderOverhead;
  pieceSize_ =
      pieceSize_ == 0
          ? kFirst
          : std::min(2 * (pieceSize_ + JsonPool::kHeaderOverhead) - JsonPool::kHeaderOverhead,
                     JsonPool::kLargestOrdinaryRequest);
  auto* piece = static_cast<char*>(pool_->Allocate(pieceSize_));
  if (!piece) return nullptr;
  next_ = piece + bytes;
  end_ = piece + pieceSize_;
  return piece;
}

}  // namespace veltrane
