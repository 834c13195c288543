#include "concurrency/PacketQueue.h"

#include <bit>
#include <new>

#include "concurrency/Futex.h"

namespace veltrane {
namespace {
// A short spin before sleeping catches the next packet of a busy producer
// without a round trip through the kernel; longer spins only steal the
// producer's processor on a small machine.
constexpr int kSpinsBeforeSleep = 64;
}  // namespace

PacketQueue::PacketQueue(std::size_t initialCapacity)
    : initialCapacity_(std::bit_ceil(initialCapacity < 2 ? std::size_t{2} : initialCapacity)) {}

bool PacketQueue::Prepare() {
  std::lock_guard lock(growMutex_);
  if (putRing_.load(std::memory_order_relaxed) != nullptr) return true;
  try {
    rings_.reserve(8);
    rings_.push_back(std::make_unique<PacketRing>(initialCapacity_));
  } catch (const std::bad_alloc&) {
    return false;
  }
  getRing_.store(rings_.back().get(), std::memory_order_release);
  putRing_.store(rings_.back().get(), std::memory_order_release);
  return true;
}

bool PacketQueue::Post(const TaskPacket& packet) {
  PacketRing* ring = putRing_.load(std::memory_order_acquire);
  if (ring == nullptr) return false;
  for (;;) {
    if (ring->TryPut(packet) == PacketRing::PutResult::kPut) {
      sleepers_.NotifyOne();
      return true;
    }
    ring = Grow(ring);
    if (ring == nullptr) return false;
  }
}

PacketRing* PacketQueue::Grow(PacketRing* full) {
  std::lock_guard lock(growMutex_);
  PacketRing* current = putRing_.load(std::memory_order_acquire);
  if (current != full) return current;  // another producer already moved on
  std::unique_ptr<PacketRing> bigger;
  try {
    rings_.reserve(rings_.size() + 1);
    bigger = std::make_unique<PacketRing>(full->Capacity() * 2);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Linked before the close, so a consumer that finds the old ring exhausted
  // always finds its successor.
  full->next.store(bigger.get(), std::memory_order_release);
  full->Close();
  putRing_.store(bigger.get(), std::memory_order_release);
  rings_.push_back(std::move(bigger));
  return rings_.back().get();
}

bool PacketQueue::Take(TaskPacket& out, const Deadline& deadline) {
  for (;;) {
    for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
      if (TryTake(out)) return true;
      if (deadline.Passed()) return false;
      CpuRelax();
    }
    sleepers_.Park();
    if (TryTakeQuietly(out)) {
      (void)sleepers_.Unpark();
      PassOnWakeup();
      return true;
    }
    if (!sleepers_.Sleep(deadline)) return TryTake(out);  // timed out
  }
}

bool PacketQueue::TryTake(TaskPacket& out) {
  if (!TryTakeQuietly(out)) return false;
  PassOnWakeup();
  return true;
}

// A producer that found nobody asleep woke nobody, and a wake-up can land on a
// taker that then finds another packet; if packets remain while others sleep
// (one can be stuck behind a cell another producer was still writing), the
// taker passes the wake-up on.
void PacketQueue::PassOnWakeup() {
  if (sleepers_.HasSleepers() && getRing_.load(std::memory_order_acquire)->MayHaveMore()) {
    sleepers_.NotifyOne();
  }
}

bool PacketQueue::TryTakeQuietly(TaskPacket& out) {
  PacketRing* ring = getRing_.load(std::memory_order_acquire);
  if (ring == nullptr) return false;
  for (;;) {
    switch (ring->TryGet(out)) {
      case PacketRing::GetResult::kGot:
        return true;
      case PacketRing::GetResult::kNotReady:
        return false;
      case PacketRing::GetResult::kExhausted: {
        PacketRing* next = ring->next.load(std::memory_order_acquire);
        if (getRing_.compare_exchange_strong(ring, next, std::memory_order_acq_rel)) ring = next;
        break;  // on failure ring already holds the newer head
      }
    }
  }
}

std::size_t PacketQueue::DiscardAll() {
  std::size_t dropped = 0;
  TaskPacket ignored;
  while (TryTakeQuietly(ignored)) ++dropped;
  return dropped;
}

}  // namespace veltrane
