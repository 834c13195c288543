#pragma once

#include <cstddef>

namespace veltrane {

class JsonPool;

// Bump allocation of many small records (nodes with their key and token
// texts, tables, lists) out of a few large pieces of a document's pool. Node
// records are never given back before the pool goes, so carving them out of
// one piece costs nothing in what the pool can recycle and saves a locked
// call and a header per record. Whatever is taken here must be marked shared
// so that nobody releases it on its own.
//
// The arena itself owns nothing: its pieces belong to the pool. One thread.
class NodeArena {
 public:
  explicit NodeArena(JsonPool* pool) : pool_(pool) {}
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  // bytes zero-filled bytes, 8-byte aligned; null when the pool is out of memory.
  [[nodiscard]] void* Take(size_t bytes) {
    bytes = (bytes + 7) & ~size_t{7};
    if (static_cast<size_t>(end_ - next_) < bytes) return TakeSlow(bytes);
    void* place = next_;
    next_ += bytes;
    return place;
  }

 private:
  void* TakeSlow(size_t bytes);

  JsonPool* pool_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t pieceSize_ = 0;
};

}  // namespace veltrane
