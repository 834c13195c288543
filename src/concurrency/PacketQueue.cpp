#include "concurrency/PacketQueue.h"

#include <sched.h>

#include <bit>
#include <new>

#include "concurrency/Futex.h"

namespace veltrane {
namespace {
constexpr int kSpinsBeforeYield = 100;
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
      ready_.Release();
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
  if (!ready_.Acquire(deadline)) return false;
  TakeReserved(out);
  return true;
}

std::size_t PacketQueue::DiscardAll() {
  std::size_t dropped = 0;
  TaskPacket ignored;
  while (ready_.TryAcquire()) {
    TakeReserved(ignored);
    ++dropped;
  }
  return dropped;
}

// The caller holds a permit, so a packet has been published for it. The head
// cell may still be in a producer's hands for a moment (a later producer can
// publish first); that window is a few stores long, so spin, then yield.
void PacketQueue::TakeReserved(TaskPacket& out) {
  PacketRing* ring = getRing_.load(std::memory_order_acquire);
  for (int attempt = 0;; ++attempt) {
    switch (ring->TryGet(out)) {
      case PacketRing::GetResult::kGot:
        return;
      case PacketRing::GetResult::kExhausted: {
        PacketRing* next = ring->next.load(std::memory_order_acquire);
        if (getRing_.compare_exchange_strong(ring, next, std::memory_order_acq_rel)) ring = next;
        continue;  // on failure ring already holds the newer head
      }
      case PacketRing::GetResult::kNotReady:
        if (attempt < kSpinsBeforeYield) {
          CpuRelax();
        } else {
          sched_yield();
        }
        ring = getRing_.load(std::memory_order_acquire);
        continue;
    }
  }
}

}  // namespace veltrane
