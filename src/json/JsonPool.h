#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace veltrane {

// One block of a JsonPool: a whole number of 4096-byte pages taken zero-filled
// from the heap. The header sits at the start; the usable area follows it.
struct PoolBlock {
  PoolBlock* next;       // next block on the list this block is on
  PoolBlock** backLink;  // the field that points at this block
  int32_t sizeClass;     // pages - 1 for ordinary blocks (1..19), 0 for large blocks
  uint32_t capacity;     // block size - header size
  char* freePointer;     // first byte not yet handed out
  char* end;             // just past the block
  size_t used;           // sum of (rounded size + allocation header) over live allocations
};

// The memory every JsonDocument lives in. Pieces are handed out by moving a
// free pointer forward through large zero-filled blocks; a release only
// counts, and a block is recycled (zeroed, back on its class list) once all
// of it has been released. Destroying the pool frees every block at once,
// which is how a document drops its whole tree without walking it.
//
// The block and allocation headers hold pointers, so on 64 bits they are
// 48 and 16 bytes. Every threshold follows from them: a request of S bytes
// needs a block of S + 64 rounded up to whole pages (at least two); classes 1
// to 19 are ordinary, so the largest ordinary request is 20 pages - 64 =
// 81856 bytes, and anything larger gets a block of its own (class 0).
// Requests are rounded up to 8 bytes inside the block so that every address
// handed out is 8-byte aligned.
//
// Destroying the pool frees large blocks; ordinary blocks (up to 64 MiB over
// the process) are kept zeroed in a process-wide cache for the next pool,
// because a trimmed and refaulted heap costs more than a whole parse.
//
// Thread safety: Allocate and Release may be called from several threads; a
// re-entrant lock serializes them. A thread that makes many calls in a row
// (a parse, a deep copy) holds the pool with Hold so that each call skips the
// atomic step. Ownership: the pool owns every block; addresses it hands out
// stay valid until they are released or the pool is destroyed.
class JsonPool {
 public:
  static constexpr size_t kPageSize = 4096;
  static constexpr size_t kMinBlockSize = 2 * kPageSize;
  static constexpr int kClassCount = 20;
  static constexpr size_t kBlockHeaderSize = sizeof(PoolBlock);
  static constexpr size_t kAllocationHeaderSize = 2 * sizeof(void*);
  static constexpr size_t kHeaderOverhead = kBlockHeaderSize + kAllocationHeaderSize;
  static constexpr size_t kLargestOrdinaryRequest = kClassCount * kPageSize - kHeaderOverhead;
  static constexpr int kDefaultMinimumLeftover = 64;

  // Makes a pool; a minimumLeftover not above 0 means 64. Returns null when
  // memory runs out.
  [[nodiscard]] static std::unique_ptr<JsonPool> Create(int minimumLeftover = 0);

  explicit JsonPool(int minimumLeftover);
  JsonPool(const JsonPool&) = delete;
  JsonPool& operator=(const JsonPool&) = delete;
  ~JsonPool();

  // size zero-filled bytes, 8-byte aligned; null when the heap refuses or the
  // size overflows. A size of 0 still gets a distinct address.
  [[nodiscard]] void* Allocate(size_t size);
  // Gives back an address from Allocate of this pool; null is ignored.
  // Releasing an address twice or one from another pool is not detected.
  void Release(void* address);

  // Keeps the pool locked for the calling thread for the guard's lifetime.
  class Hold {
   public:
    explicit Hold(JsonPool& pool) : pool_(pool) { pool_.Lock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { pool_.Unlock(); }

   private:
    JsonPool& pool_;
  };

  // For tests: where an allocation lives and how the lists look.
  struct BlockView {
    int sizeClass = -1;
    size_t blockSize = 0;
    size_t used = 0;
    size_t freeBytes = 0;
    bool onFullList = false;
    bool onClassList = false;
    const void* areaStart = nullptr;
  };
  [[nodiscard]] BlockView Inspect(const void* address) const;
  [[nodiscard]] size_t ClassListLength(int sizeClass) const;
  [[nodiscard]] size_t FullListLength() const;
  // The class a request of size bytes asks for (0 for large requests).
  [[nodiscard]] static int ClassOf(size_t size);

 private:
  void Lock();
  void Unlock();
  static size_t BlockSizeFor(size_t size);
  PoolBlock* NewBlock(size_t blockSize, int sizeClass);
  static void PushFront(PoolBlock*& head, PoolBlock* block);
  static void Unlink(PoolBlock* block);
  static char* AreaStart(PoolBlock* block) {
    return reinterpret_cast<char*>(block) + kBlockHeaderSize;
  }

  size_t minimumLeftover_;
  std::array<PoolBlock*, kClassCount> classLists_{};
  PoolBlock* fullList_ = nullptr;
  std::atomic<const void*> owner_{nullptr};
  int holdDepth_ = 0;
};

}  // namespace veltrane
