#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "concurrency/TaskPacket.h"

namespace veltrane {

// One bounded multi-producer, multi-consumer FIFO ring of task packets
// (D. Vyukov's sequence-numbered cells). Put and get are lock-free: one
// compare-and-swap on a position and a release store on the cell. A ring can
// be closed to producers, which is how PacketQueue moves on to a bigger ring:
// a closed ring takes nothing more, and once its last packet is got it reports
// kExhausted so consumers follow `next`.
//
// Thread safety: any thread may call TryPut, TryGet and Close at any time.
class PacketRing {
 public:
  enum class PutResult { kPut, kFull, kClosed };
  enum class GetResult { kGot, kNotReady, kExhausted };

  // capacity must be a power of two. Allocates; throws std::bad_alloc.
  explicit PacketRing(std::size_t capacity);
  PacketRing(const PacketRing&) = delete;
  PacketRing& operator=(const PacketRing&) = delete;

  [[nodiscard]] PutResult TryPut(const TaskPacket& packet);
  // kNotReady: nothing to get yet (empty, or a producer is still writing the
  // next cell).
  [[nodiscard]] GetResult TryGet(TaskPacket& out);
  void Close();
  // False only when the ring is known to hold nothing more to get.
  [[nodiscard]] bool MayHaveMore() const;

  [[nodiscard]] std::size_t Capacity() const { return mask_ + 1; }

  // The ring that takes over once this one is closed; set before Close.
  std::atomic<PacketRing*> next{nullptr};

 private:
  struct Cell {
    std::atomic<std::uint64_t> sequence;
    TaskPacket packet;
  };
  static constexpr std::uint64_t kClosedBit = std::uint64_t{1} << 63;

  std::unique_ptr<Cell[]> cells_;
  const std::uint64_t mask_;
  // Also set on Close: a reader that only wants to know whether the ring is
  // closed looks here, off the line that every put writes.
  std::atomic<bool> closed_{false};
  alignas(64) std::atomic<std::uint64_t> putPosition_{0};  // with kClosedBit once closed
  alignas(64) std::atomic<std::uint64_t> getPosition_{0};
};

}  // namespace veltrane
