/*
 * Checks how JsonPool sorts requests into blocks, when a block changes lists and what its memory
 * holds. The early tests turn a size into a class and a block, mostly read back through Inspect
 * and ClassListLength; the later ones release memory, destroy pools and run threads against one
 * pool or several. The expected numbers rest on 4096-byte pages, a header per block and a header
 * per allocation, so a change to either header moves them.
 */
#include "json/JsonPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace veltrane {
namespace {

// The headers hold pointers, so every threshold follows from their real
// sizes: 48 + 16 bytes on 64 bits, where the largest ordinary request is
// 20 pages - 64 = 81856 bytes.
TEST(JsonPool, ThresholdsFollowFromHeaderSizes) {
  // The literal numbers hold for 8-byte pointers only; the cases further down are built from the
  // pool's constants instead.
  if (sizeof(void*) == 8) {
    EXPECT_EQ(JsonPool::kBlockHeaderSize, 48u);
    EXPECT_EQ(JsonPool::kAllocationHeaderSize, 16u);
    EXPECT_EQ(JsonPool::kLargestOrdinaryRequest, 81856u);
  }
  struct Case {
    const char* name;
    size_t size;
    int sizeClass;
  };
  const size_t overhead = JsonPool::kHeaderOverhead;
  // Class n stands for a block of n + 1 pages, and class 0 for a large one. With 64 bytes of
  // overhead, 8128 bytes fill two pages exactly, while 8129 need 8193 bytes, hence three pages and
  // class 2.
  const std::vector<Case> cases = {
      {"one byte takes two pages", 1, 1},
      {"zero bytes too", 0, 1},
      {"largest two-page request", 2 * 4096 - overhead, 1},
      {"one more byte needs three pages", 2 * 4096 - overhead + 1, 2},
      {"largest ordinary request", JsonPool::kLargestOrdinaryRequest, 19},
      {"one byte more is large", JsonPool::kLargestOrdinaryRequest + 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonPool::ClassOf(c.size), c.sizeClass);
  }
}

TEST(JsonPool, OneByteTakesATwoPageBlockOnClassListOne) {
  auto pool = JsonPool::Create();
  void* p = pool->Allocate(1);
  ASSERT_NE(p, nullptr);
  JsonPool::BlockView view = pool->Inspect(p);
  EXPECT_EQ(view.sizeClass, 1);
  EXPECT_EQ(view.blockSize, 8192u);
  EXPECT_TRUE(view.onClassList);
  EXPECT_FALSE(view.onFullList);
  EXPECT_EQ(pool->ClassListLength(1), 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
}

TEST(JsonPool, LargestOrdinaryAndFirstLargeRequest) {
  auto pool = JsonPool::Create();
  void* ordinary = pool->Allocate(JsonPool::kLargestOrdinaryRequest);
  ASSERT_NE(ordinary, nullptr);
  JsonPool::BlockView a = pool->Inspect(ordinary);
  EXPECT_EQ(a.sizeClass, 19);
  EXPECT_EQ(a.blockSize, 81920u);
  // The block is filled exactly, so it goes straight to the full list.
  EXPECT_TRUE(a.onFullList);

  // One byte over the limit needs 81857 + 64 = 81921 bytes, which rounds up to 21 pages, 86016
  // bytes.
  void* large = pool->Allocate(JsonPool::kLargestOrdinaryRequest + 1);
  ASSERT_NE(large, nullptr);
  JsonPool::BlockView b = pool->Inspect(large);
  EXPECT_EQ(b.sizeClass, 0);
  EXPECT_EQ(b.blockSize, 86016u);
  EXPECT_TRUE(b.onFullList);

  // Once released, a large block waits on list 0 and serves the next large
  // request that fits.
  pool->Release(large);
  EXPECT_EQ(pool->ClassListLength(0), 1u);
  // This needs 81956 + 64 = 82020 bytes and fits the waiting 86016, so the same address comes back
  // and list 0 empties.
  void* again = pool->Allocate(JsonPool::kLargestOrdinaryRequest + 100);
  EXPECT_EQ(again, large);
  EXPECT_EQ(pool->ClassListLength(0), 0u);
}

TEST(JsonPool, BlockFillsThenLeavesItsClassList) {
  auto pool = JsonPool::Create();
  // Each 1-byte request takes 8 + 16 bytes of the 8144-byte area. After 337
  // requests 56 bytes are left, fewer than 64, and the block is full.
  std::vector<void*> taken;
  // 336 requests take 336 * 24 = 8064 bytes and leave 80 of 8144. That is not below 64, so the
  // block stays listed until one more request.
  for (int k = 0; k < 336; ++k) taken.push_back(pool->Allocate(1));
  JsonPool::BlockView view = pool->Inspect(taken.back());
  EXPECT_EQ(view.freeBytes, 80u);
  EXPECT_TRUE(view.onClassList);
  taken.push_back(pool->Allocate(1));
  view = pool->Inspect(taken.back());
  EXPECT_EQ(view.freeBytes, 56u);
  EXPECT_TRUE(view.onFullList);
  EXPECT_EQ(pool->ClassListLength(1), 0u);
  // The next request opens a second block.
  void* next = pool->Allocate(1);
  // view still describes the first block, so a different areaStart proves that another one was
  // opened.
  EXPECT_NE(pool->Inspect(next).areaStart, view.areaStart);
}

TEST(JsonPool, EmptiedBlockIsZeroedAndReusedFromItsStart) {
  auto pool = JsonPool::Create();
  auto* a = static_cast<unsigned char*>(pool->Allocate(100));
  auto* b = static_cast<unsigned char*>(pool->Allocate(200));
  std::memset(a, 0xAB, 100);
  std::memset(b, 0xCD, 200);
  pool->Release(a);
  // Still one live allocation: the space is not handed out again.
  auto* c = static_cast<unsigned char*>(pool->Allocate(100));
  EXPECT_NE(c, a);
  // Once b and c are gone the block has no live allocation left; only then does it start over, and
  // it stays with the pool on list 1.
  pool->Release(b);
  pool->Release(c);
  EXPECT_EQ(pool->ClassListLength(1), 1u);
  // b began 104 + 16 = 120 bytes after a, so these 300 bytes cover all of a's 0xAB and 180 of b's
  // 0xCD bytes. Leftovers of either would show.
  auto* d = static_cast<unsigned char*>(pool->Allocate(300));
  EXPECT_EQ(d, a);
  for (int k = 0; k < 300; ++k) ASSERT_EQ(d[k], 0) << k;
}

TEST(JsonPool, MemoryIsZeroFilledAndReleaseIgnoresNull) {
  // A negative argument must still give a working pool.
  auto pool = JsonPool::Create(-5);
  auto* p = static_cast<unsigned char*>(pool->Allocate(5000));
  ASSERT_NE(p, nullptr);
  for (int k = 0; k < 5000; ++k) ASSERT_EQ(p[k], 0);
  pool->Release(nullptr);
  // Adding 64 bytes of overhead to this size would wrap around to 53, which looks like a small
  // request. The pool has to refuse it instead.
  EXPECT_EQ(pool->Allocate(SIZE_MAX - 10), nullptr);
}

TEST(JsonPool, BlocksOfADestroyedPoolComeBackZeroed) {
  std::vector<size_t> sizes = {1,
                               500,
                               5000,
                               20000,
                               JsonPool::kLargestOrdinaryRequest,
                               JsonPool::kLargestOrdinaryRequest + 1};
  // Nothing is released by hand: each round fills its memory with 0xEE and leaves the rest to the
  // pool's destructor. The later rounds would read 0xEE if memory passed on from an earlier pool
  // were not cleared.
  for (int round = 0; round < 3; ++round) {
    auto pool = JsonPool::Create();
    for (size_t size : sizes) {
      SCOPED_TRACE(size);
      for (int k = 0; k < 4; ++k) {
        auto* p = static_cast<unsigned char*>(pool->Allocate(size));
        ASSERT_NE(p, nullptr);
        for (size_t b = 0; b < size; ++b) ASSERT_EQ(p[b], 0) << b;
        std::memset(p, 0xEE, size);
      }
    }
  }
}

TEST(JsonPool, PoolsMadeAndDestroyedOnManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int round = 0; round < 50; ++round) {
        auto pool = JsonPool::Create();
        for (int k = 0; k < 40; ++k) {
          // Only t = 0 with k = 0 gives size 0. The pointer is still not null, but p[size - 1]
          // would lie before the allocation, hence the check below.
          size_t size = static_cast<size_t>((k * 997 + t * 131) % 30000);
          auto* p = static_cast<unsigned char*>(pool->Allocate(size));
          ASSERT_NE(p, nullptr);
          if (size > 0) {
            ASSERT_EQ(p[size - 1], 0);
          }
          std::memset(p, 0x5A, size);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

TEST(JsonPool, HoldIsReentrantAndSharedAcrossThreadsSafely) {
  auto pool = JsonPool::Create();
  {
    // The second Hold and the Allocate run on a thread that already holds the pool, so a lock that
    // one thread cannot take twice would hang here.
    JsonPool::Hold outer(*pool);
    JsonPool::Hold inner(*pool);
    EXPECT_NE(pool->Allocate(10), nullptr);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The threads take no Hold, so Allocate and Release must keep the lists consistent by
    // themselves. The pool is captured by reference and outlives the threads, since they are
    // joined before the test ends.
    threads.emplace_back([&] {
      for (int k = 0; k < 2000; ++k) {
        void* p = pool->Allocate(static_cast<size_t>(k % 300));
        pool->Release(p);
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace veltrane
