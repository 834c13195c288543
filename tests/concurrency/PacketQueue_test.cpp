/*
 * Exercises the queue first from one thread, for order, growth, time-outs and discarding, then
 * from several threads, for wake-ups and for loss or reordering under contention. Prepare must
 * succeed before a packet can be posted, and threaded consumers run until they take a stop
 * sentinel.
 */
#include "concurrency/PacketQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace veltrane {
namespace {

// The producer travels in param and the number in key, which is where the tests read them back.
TaskPacket Numbered(std::intptr_t producer, std::intptr_t number) {
  return TaskPacket{TaskPacket::Kind::kValue, 1, producer, number};
}

TEST(PacketQueueTest, KeepsOrderAcrossGrowth) {
  PacketQueue queue(2);
  ASSERT_TRUE(queue.Prepare());
  constexpr int kCount = 1000;
  // All 1000 packets are posted before the first is taken, so a queue created with 2 has to grow
  // while it holds packets.
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(queue.Post(Numbered(0, i)));
  for (int i = 0; i < kCount; ++i) {
    TaskPacket packet;
    ASSERT_TRUE(queue.Take(packet, Deadline::AfterMs(0)));
    EXPECT_EQ(packet.key, i);
  }
  TaskPacket none;
  EXPECT_FALSE(queue.Take(none, Deadline::AfterMs(0)));
}

TEST(PacketQueueTest, TakeTellsTimeOutFromPacket) {
  PacketQueue queue;
  TaskPacket packet;
  EXPECT_FALSE(queue.Post(Numbered(0, 1))) << "no ring before Prepare";
  ASSERT_TRUE(queue.Prepare());
  EXPECT_FALSE(queue.Take(packet, Deadline::AfterMs(0)));
  EXPECT_FALSE(queue.Take(packet, Deadline::AfterMs(20)));

  std::thread poster([&] { (void)queue.Post(Numbered(0, 7)); });
  // Whether the post comes before or during this wait, the packet must be returned.
  EXPECT_TRUE(queue.Take(packet, Deadline::Never()));
  EXPECT_EQ(packet.key, 7);
  poster.join();
}

TEST(PacketQueueTest, DiscardAllEmptiesTheQueue) {
  PacketQueue queue(4);
  ASSERT_TRUE(queue.Prepare());
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(queue.Post(Numbered(0, i)));
  EXPECT_EQ(queue.DiscardAll(), 10u);
  EXPECT_EQ(queue.DiscardAll(), 0u);
  ASSERT_TRUE(queue.Post(Numbered(0, 42)));
  TaskPacket packet;
  ASSERT_TRUE(queue.Take(packet, Deadline::AfterMs(0)));
  EXPECT_EQ(packet.key, 42);
}

// Takers asleep on an empty queue: every single packet must wake one of them.
TEST(PacketQueueTest, SleepingTakersWakeForEveryPacket) {
  constexpr int kTakers = 4;
  constexpr int kPackets = 200;
  PacketQueue queue;
  ASSERT_TRUE(queue.Prepare());
  std::atomic<int> taken{0};
  std::vector<std::thread> takers;
  for (int t = 0; t < kTakers; ++t) {
    takers.emplace_back([&] {
      TaskPacket packet;
      while (queue.Take(packet, Deadline::Never())) {
        if (packet.kind == TaskPacket::Kind::kStopSentinel) return;
        taken.fetch_add(1);
      }
    });
  }
  for (int i = 1; i <= kPackets; ++i) {
    ASSERT_TRUE(queue.Post(Numbered(0, i)));
    // Posting one packet at a time and waiting for its count makes a lost wake-up show as a
    // failure after 5 s, since no later packet can hide it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (taken.load() < i) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "packet " << i << " left waiting";
      std::this_thread::yield();
    }
    if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let them sleep
  }
  // A taker leaves after one sentinel, so each needs its own before the joins can return.
  for (int t = 0; t < kTakers; ++t) {
    ASSERT_TRUE(queue.Post(TaskPacket{TaskPacket::Kind::kStopSentinel, 0, 0, 0}));
  }
  for (auto& t : takers) t.join();
}

// Producers and consumers race while the queue grows from a tiny ring: every
// packet must come out exactly once, and each consumer must see any one
// producer's packets in the order they were posted.
TEST(PacketQueueTest, ManyProducersAndConsumersLoseAndReorderNothing) {
  constexpr int kProducers = 4;
  constexpr int kConsumers = 3;
  constexpr int kPerProducer = 20000;
  PacketQueue queue(4);
  ASSERT_TRUE(queue.Prepare());

  std::vector<std::atomic<int>> seen(kProducers * kPerProducer);
  std::atomic<int> outOfOrder{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&] {
      // Starting at -1 lets number 0 pass the order check below.
      std::vector<std::intptr_t> last(kProducers, -1);
      for (;;) {
        TaskPacket packet;
        if (!queue.Take(packet, Deadline::AfterMs(5000))) return;
        if (packet.kind == TaskPacket::Kind::kStopSentinel) return;
        // Gaps are fine, as other consumers take the numbers between; after 5, a 9 passes but a 5
        // or a 3 counts as out of order.
        if (packet.key <= last[packet.param]) outOfOrder.fetch_add(1);
        last[packet.param] = packet.key;
        // One slot per packet: producer 2, number 5 lands in 2 * 20000 + 5 = 40005.
        seen[packet.param * kPerProducer + packet.key].fetch_add(1);
      }
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(queue.Post(Numbered(p, i)));
    });
  }
  // Sentinels go in only after all producers have finished, so they queue behind every packet and
  // no consumer stops while numbered ones remain.
  for (auto& t : producers) t.join();
  for (int c = 0; c < kConsumers; ++c) {
    ASSERT_TRUE(queue.Post(TaskPacket{TaskPacket::Kind::kStopSentinel, 0, 0, 0}));
  }
  for (auto& t : threads) t.join();

  EXPECT_EQ(outOfOrder.load(), 0);
  int wrong = 0;
  // Counts a lost packet (0) as well as one delivered twice (2).
  for (auto& count : seen) wrong += count.load() != 1;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace veltrane
