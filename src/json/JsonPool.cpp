/*
 * Hands out zeroed memory for JSON trees from blocks that are filled front to back. Allocate
 * places a small header before each request and advances the block's free pointer; Release only
 * lowers the block's used count, and space becomes reusable once that count reaches zero. Each
 * block sits on exactly one list: a class list, where Allocate searches, or the full list, which
 * it skips. Allocate and Release open a Hold on the pool before touching these lists. Destroying
 * the pool passes its blocks to a process-wide cache from which later pools draw.
 */
#include "json/JsonPool.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace veltrane {
namespace {

static_assert(JsonPool::kBlockHeaderSize % 16 == 0, "the area after the header stays 16-aligned");
static_assert(sizeof(void*) != 8 || JsonPool::kLargestOrdinaryRequest == 81856,
              "the thresholds stated in the header follow from 48 + 16 header bytes");

constexpr size_t kAlignment = 8;

// Rounds up to a multiple of unit; the sum can overflow, so callers bound value first.
size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }

// Bytes a request takes inside its block: its allocation header and the
// request rounded up so the next one stays aligned.
size_t Footprint(size_t size) {
  // With the 16-byte header, a request of 13 bytes takes 16 + 16 = 32.
  return RoundUp(size, kAlignment) + JsonPool::kAllocationHeaderSize;
}

// Sits directly before the address given to the caller, so Release and Inspect can find the block
// and the requested size from the address alone.
struct AllocationHeader {
  PoolBlock* block;
  size_t size;
};
static_assert(sizeof(AllocationHeader) == JsonPool::kAllocationHeaderSize);

// The address of a thread-local byte differs between all running threads, which makes it a cheap
// owner mark for Lock.
const void* ThisThreadTag() {
  thread_local char tag;
  return &tag;
}

// Ordinary blocks of destroyed pools wait here, zeroed, for the next pool.
// Documents come and go with every answer a probe parses; handing their
// blocks straight back to malloc lets it trim the heap, and the next
// document then pays a page fault for every page it touches, which costs
// more than the parse itself. At most kCacheLimit bytes are kept; large
// blocks are always freed. Thread-safe. The cache is never destroyed, so
// pools that outlive static destruction still find it.
class BlockCache {
 public:
  static constexpr size_t kCacheLimit = size_t{64} << 20;

  static BlockCache& Instance() {
    // Placement into raw static storage registers no destructor, which is what keeps the cache
    // alive through program exit.
    alignas(BlockCache) static unsigned char storage[sizeof(BlockCache)];
    static BlockCache* cache = ::new (storage) BlockCache();
    return *cache;
  }

  // A zero-filled block of the given size, or null when none is cached.
  PoolBlock* Take(size_t blockSize) {
    size_t pages = blockSize / JsonPool::kPageSize;
    if (pages >= kLists) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    PoolBlock* block = lists_[pages];
    if (!block) return nullptr;
    lists_[pages] = block->next;
    bytes_ -= blockSize;
    // Give has already zeroed the area, so only the stale header, including the list link, is left
    // to clear.
    std::memset(block, 0, JsonPool::kBlockHeaderSize);
    return block;
  }

  // Keeps an ordinary block (zeroing what was handed out) or frees it.
  void Give(PoolBlock* block) {
    size_t blockSize = block->capacity + JsonPool::kBlockHeaderSize;
    size_t pages = blockSize / JsonPool::kPageSize;
    if (block->sizeClass == 0 || pages >= kLists) {
      std::free(block);
      return;
    }
    char* area = reinterpret_cast<char*>(block) + JsonPool::kBlockHeaderSize;
    // Only bytes below the free pointer were ever handed out; the rest is still zero and needs no
    // work.
    size_t dirty = static_cast<size_t>(block->freePointer - area);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (bytes_ + blockSize <= kCacheLimit) {
        bytes_ += blockSize;
        // Zeroing under the lock is short and keeps the block out of
        // reach until it is clean.
        std::memset(area, 0, dirty);
        block->next = lists_[pages];
        lists_[pages] = block;
        return;
      }
    }
    std::free(block);
  }

 private:
  // Lists are indexed by page count, and class c has c + 1 pages, hence the extra slot.
  static constexpr size_t kLists = JsonPool::kClassCount + 1;
  std::mutex mutex_;
  PoolBlock* lists_[kLists] = {};
  size_t bytes_ = 0;
};

}  // namespace

std::unique_ptr<JsonPool> JsonPool::Create(int minimumLeftover) {
  try {
    return std::make_unique<JsonPool>(minimumLeftover);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

JsonPool::JsonPool(int minimumLeftover)
    : minimumLeftover_(minimumLeftover > 0 ? static_cast<size_t>(minimumLeftover)
                                           : kDefaultMinimumLeftover) {}

JsonPool::~JsonPool() {
  BlockCache& cache = BlockCache::Instance();
  auto freeList = [&cache](PoolBlock* block) {
    while (block) {
      // Give may free the block or relink it into the cache, so next must be read before the call.
      PoolBlock* next = block->next;
      cache.Give(block);
      block = next;
    }
  };
  for (PoolBlock* head : classLists_) freeList(head);
  freeList(fullList_);
}

void JsonPool::Lock() {
  const void* me = ThisThreadTag();
  // A relaxed load is enough: only this thread can have stored its own tag, so a match proves it
  // already holds the pool. Nested holds just raise the depth.
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++holdDepth_;
    return;
  }
  const void* expected = nullptr;
  while (!owner_.compare_exchange_weak(expected, me, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
    // A failed exchange overwrites expected with the current owner; without the reset the next try
    // could take the pool from that thread.
    expected = nullptr;
    std::this_thread::yield();
  }
  holdDepth_ = 1;
}

void JsonPool::Unlock() {
  // Must run on the holding thread, once per Lock. The release store publishes the list changes to
  // the next thread's acquire.
  if (--holdDepth_ == 0) owner_.store(nullptr, std::memory_order_release);
}

size_t JsonPool::BlockSizeFor(size_t size) {
  // Refuses sizes whose rounding would overflow; 0 is the failure value that callers test for.
  if (size > SIZE_MAX - kHeaderOverhead - kPageSize) return 0;
  size_t total = RoundUp(RoundUp(size, kAlignment) + kHeaderOverhead, kPageSize);
  return total < kMinBlockSize ? kMinBlockSize : total;
}

int JsonPool::ClassOf(size_t size) {
  size_t total = BlockSizeFor(size);
  if (total == 0) return 0;
  size_t sizeClass = total / kPageSize - 1;
  // Class 0 stands for requests too large for the ordinary classes, and also for sizes
  // BlockSizeFor refuses.
  return sizeClass >= static_cast<size_t>(kClassCount) ? 0 : static_cast<int>(sizeClass);
}

void JsonPool::PushFront(PoolBlock*& head, PoolBlock* block) {
  block->next = head;
  // backLink holds the address of whichever pointer leads to this block, the list head or the
  // previous block's next. Unlink can therefore remove a block without knowing its list or walking
  // it.
  block->backLink = &head;
  if (head) head->backLink = &block->next;
  head = block;
}

// The block must be on a list, since its backLink is followed unconditionally.
void JsonPool::Unlink(PoolBlock* block) {
  if (block->next) block->next->backLink = block->backLink;
  *block->backLink = block->next;
  block->next = nullptr;
  block->backLink = nullptr;
}

PoolBlock* JsonPool::NewBlock(size_t blockSize, int sizeClass) {
  // capacity is a 32-bit field, so a larger area could not be recorded.
  if (blockSize - kBlockHeaderSize > UINT32_MAX) return nullptr;
  PoolBlock* block = sizeClass == 0 ? nullptr : BlockCache::Instance().Take(blockSize);
  if (!block) block = static_cast<PoolBlock*>(std::calloc(1, blockSize));
  if (!block) return nullptr;
  block->sizeClass = sizeClass;
  block->capacity = static_cast<uint32_t>(blockSize - kBlockHeaderSize);
  block->end = reinterpret_cast<char*>(block) + blockSize;
  block->freePointer = AreaStart(block);
  return block;
}

void* JsonPool::Allocate(size_t size) {
  size_t blockSize = BlockSizeFor(size);
  // Has to come before Footprint, whose rounding would overflow for such sizes.
  if (blockSize == 0) return nullptr;
  size_t sizeClass = blockSize / kPageSize - 1;
  size_t need = Footprint(size);
  Hold hold(*this);
  char* place = nullptr;
  PoolBlock* owner = nullptr;
  if (sizeClass >= static_cast<size_t>(kClassCount)) {
    // Class list 0 holds emptied large blocks. The first one big enough is reused, and it goes to
    // the full list because a large block serves one request at a time.
    for (PoolBlock* block = classLists_[0]; block; block = block->next) {
      if (block->capacity >= need) {
        owner = block;
        Unlink(block);
        break;
      }
    }
    if (!owner) owner = NewBlock(blockSize, 0);
    if (!owner) return nullptr;
    PushFront(fullList_, owner);
    place = AreaStart(owner);
    owner->used = need;
    owner->freePointer = place + need;
  } else {
    // First fit, starting at the request's own class and moving up, so room left in bigger blocks
    // is used before a new block is made.
    for (size_t c = sizeClass; c < static_cast<size_t>(kClassCount) && !owner; ++c) {
      for (PoolBlock* block = classLists_[c]; block; block = block->next) {
        if (static_cast<size_t>(block->end - block->freePointer) > need) {
          owner = block;
          break;
        }
      }
    }
    if (owner) {
      place = owner->freePointer;
      owner->freePointer += need;
      owner->used += need;
      // A block with little room left moves to the full list to keep later searches short; it
      // returns only when Release empties it.
      if (static_cast<size_t>(owner->end - owner->freePointer) < minimumLeftover_) {
        Unlink(owner);
        PushFront(fullList_, owner);
      }
    } else {
      owner = NewBlock(blockSize, static_cast<int>(sizeClass));
      if (!owner) return nullptr;
      place = AreaStart(owner);
      owner->used = need;
      owner->freePointer = place + need;
      bool roomy = static_cast<size_t>(owner->end - owner->freePointer) >= minimumLeftover_;
      PushFront(roomy ? classLists_[sizeClass] : fullList_, owner);
    }
  }
  auto* header = reinterpret_cast<AllocationHeader*>(place);
  header->block = owner;
  header->size = size;
  return place + kAllocationHeaderSize;
}

// The address must come from this pool's Allocate and still be live, because the header before it
// is trusted as read. Null is ignored.
void JsonPool::Release(void* address) {
  if (!address) return;
  Hold hold(*this);
  auto* header =
      reinterpret_cast<AllocationHeader*>(static_cast<char*>(address) - kAllocationHeaderSize);
  PoolBlock* block = header->block;
  size_t need = Footprint(header->size);
  block->used = need >= block->used ? 0 : block->used - need;
  // Other requests still live in the block, so its free pointer stays and the released bytes are
  // not reused yet.
  if (block->used != 0) return;
  // Bytes past the free pointer were never handed out and are still zero.
  char* area = AreaStart(block);
  // Restores the all-zero area that Allocate relies on, as it clears nothing itself. This also
  // wipes the allocation headers.
  std::memset(area, 0, static_cast<size_t>(block->freePointer - area));
  block->freePointer = area;
  Unlink(block);
  // The emptied block stays with the pool, ready for reuse, until the pool is destroyed.
  PushFront(classLists_[static_cast<size_t>(block->sizeClass)], block);
}

// Finds the block through the allocation header, then walks every list to report where it is. It
// takes no Hold, so the lists must not change meanwhile.
JsonPool::BlockView JsonPool::Inspect(const void* address) const {
  BlockView view;
  if (!address) return view;
  auto* header = reinterpret_cast<const AllocationHeader*>(static_cast<const char*>(address) -
                                                           kAllocationHeaderSize);
  const PoolBlock* block = header->block;
  view.sizeClass = block->sizeClass;
  view.blockSize = block->capacity + kBlockHeaderSize;
  view.used = block->used;
  view.freeBytes = static_cast<size_t>(block->end - block->freePointer);
  view.areaStart = reinterpret_cast<const char*>(block) + kBlockHeaderSize;
  for (const PoolBlock* b = fullList_; b; b = b->next) view.onFullList |= b == block;
  for (const PoolBlock* head : classLists_)
    for (const PoolBlock* b = head; b; b = b->next) view.onClassList |= b == block;
  return view;
}

size_t JsonPool::ClassListLength(int sizeClass) const {
  size_t n = 0;
  if (sizeClass < 0 || sizeClass >= kClassCount) return 0;
  for (const PoolBlock* b = classLists_[static_cast<size_t>(sizeClass)]; b; b = b->next) ++n;
  return n;
}

size_t JsonPool::FullListLength() const {
  size_t n = 0;
  for (const PoolBlock* b = fullList_; b; b = b->next) ++n;
  return n;
}

}  // namespace veltrane
