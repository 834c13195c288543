#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "concurrency/Deadline.h"
#include "concurrency/PacketRing.h"
#include "concurrency/ParkingLot.h"
#include "concurrency/TaskPacket.h"

namespace veltrane {

// The pool's task queue: an unbounded first-in, first-out queue of packets
// with a blocking take that has an optional time limit and tells a time-out
// from a taken packet.
//
// Packets live in a chain of lock-free rings. Takers spin briefly, then park
// and sleep in the kernel while the queue is empty; a post wakes one sleeper
// and costs nothing extra while nobody sleeps, so a busy producer and busy
// workers share no counter. Post takes no lock and allocates nothing while
// the current ring has room; a full ring is replaced by one twice its size
// (that rare step allocates and is serialised by a mutex). Rings are kept
// until the queue is destroyed, because a slow thread may still be looking at
// an older one; the memory held stays below four times the largest number of
// packets ever waiting at once (in the pool: a few per worker).
//
// Thread safety: Post, Take, TryTake and DiscardAll may be called from any
// thread. Before Prepare, Post fails and takers find nothing.
class PacketQueue {
 public:
  static constexpr std::size_t kDefaultCapacity = 1024;

  // initialCapacity is rounded up to a power of two (at least 2).
  explicit PacketQueue(std::size_t initialCapacity = kDefaultCapacity);
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  // Makes the first ring if there is none. False when memory ran out.
  [[nodiscard]] bool Prepare();

  // False only when a bigger ring was needed and could not be made; the
  // packet is then not queued.
  [[nodiscard]] bool Post(const TaskPacket& packet);

  // Takes the oldest packet, waiting until the deadline. False on time-out.
  [[nodiscard]] bool Take(TaskPacket& out, const Deadline& deadline);

  // Takes the oldest packet if one can be taken now.
  [[nodiscard]] bool TryTake(TaskPacket& out);

  // Takes and drops every packet that can be taken now; returns how many.
  std::size_t DiscardAll();

 private:
  [[nodiscard]] bool TryTakeQuietly(TaskPacket& out);
  void PassOnWakeup();
  PacketRing* Grow(PacketRing* full);

  const std::size_t initialCapacity_;
  std::atomic<PacketRing*> putRing_{nullptr};
  std::atomic<PacketRing*> getRing_{nullptr};
  ParkingLot sleepers_;
  std::mutex growMutex_;
  std::vector<std::unique_ptr<PacketRing>> rings_;  // guarded by growMutex_
};

}  // namespace veltrane
