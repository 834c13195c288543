/*
 * Passes packets between threads by numbering each cell: its sequence tells whether it is free for
 * a put position, filled for a get position, or on another lap. A thread claims a position by
 * compare-and-swap, copies the packet, then publishes the new sequence. Closing freezes the put
 * position, so takers can tell a drained ring from one still being written.
 */
#include "concurrency/PacketRing.h"

namespace veltrane {

PacketRing::PacketRing(std::size_t capacity)
    : cells_(std::make_unique<Cell[]>(capacity)), mask_(capacity - 1) {
  for (std::size_t i = 0; i < capacity; ++i) {
    cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
}

PacketRing::PutResult PacketRing::TryPut(const TaskPacket& packet) {
  std::uint64_t position = putPosition_.load(std::memory_order_relaxed);
  for (;;) {
    if (position & kClosedBit) return PutResult::kClosed;
    Cell& cell = cells_[position & mask_];
    const std::uint64_t sequence = cell.sequence.load(std::memory_order_acquire);
    const auto lag = static_cast<std::int64_t>(sequence - position);
    if (lag == 0) {
      if (putPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
        cell.packet = packet;
        // Sequentially consistent, as are the loads in TryGet: a consumer
        // that parks either sees this cell or is seen by the post's wake-up.
        cell.sequence.store(position + 1, std::memory_order_seq_cst);
        return PutResult::kPut;
      }
    } else if (lag < 0) {
      // The cell has not been freed since the lap before: with capacity 4, position 4 meets cell 0
      // at sequence 1, a lag of -3.
      return PutResult::kFull;
    } else {
      position = putPosition_.load(std::memory_order_relaxed);
    }
  }
}

PacketRing::GetResult PacketRing::TryGet(TaskPacket& out) {
  std::uint64_t position = getPosition_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = cells_[position & mask_];
    const std::uint64_t sequence = cell.sequence.load(std::memory_order_seq_cst);
    const auto lag = static_cast<std::int64_t>(sequence - (position + 1));
    if (lag == 0) {
      if (getPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
        out = cell.packet;
        // Frees the cell for the put one lap later: with capacity 4, the get at position 1 stores
        // 5, and 5 & 3 is cell 1 again.
        cell.sequence.store(position + mask_ + 1, std::memory_order_release);
        return GetResult::kGot;
      }
    } else if (lag < 0) {
      // Every position below a closed ring's final put position has been
      // handed to a consumer once the get position reaches it.
      if (!closed_.load(std::memory_order_seq_cst)) return GetResult::kNotReady;
      const std::uint64_t put = putPosition_.load(std::memory_order_seq_cst);
      if ((put & kClosedBit) && position == (put & ~kClosedBit)) return GetResult::kExhausted;
      return GetResult::kNotReady;
    } else {
      position = getPosition_.load(std::memory_order_relaxed);
    }
  }
}

bool PacketRing::MayHaveMore() const {
  const std::uint64_t put = putPosition_.load(std::memory_order_seq_cst);
  return (put & kClosedBit) || put > getPosition_.load(std::memory_order_seq_cst);
}

void PacketRing::Close() {
  // The bit makes a producer's pending compare-and-swap fail, so no position is claimed
  // afterwards. It is set before closed_, so a taker that sees closed_ also reads the final put
  // position.
  putPosition_.fetch_or(kClosedBit, std::memory_order_seq_cst);
  closed_.store(true, std::memory_order_seq_cst);
}

}  // namespace veltrane
