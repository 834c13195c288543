#pragma once

#include <atomic>
#include <cstdint>

#include "concurrency/Deadline.h"

namespace veltrane {

// Lets the consumers of a lock-free structure sleep while it is empty, at
// almost no cost to producers while nobody sleeps: NotifyOne is then a fence
// and one read of a word that only sleepers write.
//
// A consumer that found nothing calls Park, looks at the structure once more,
// and then either Unpark (it found something, or gives up) or Sleep. A
// producer calls NotifyOne after it has published. When the publication is a
// sequentially consistent store and the second look uses sequentially
// consistent loads, either that look sees the publication or the producer
// sees the parked consumer, so no wake-up is lost.
//
// A notification claims one parked consumer (anonymously) and hands it a
// wake-up token, so a burst of notifications wakes each sleeper once, instead
// of entering the kernel again for every item while the first one is still
// waking up.
//
// Thread safety: any thread may call any operation.
class ParkingLot {
 public:
  ParkingLot() = default;
  ParkingLot(const ParkingLot&) = delete;
  ParkingLot& operator=(const ParkingLot&) = delete;

  void Park();
  // Ends a Park without sleeping. True when a notification had already
  // claimed this consumer (its token is taken here); the caller should then
  // look for work once more, since that notification was meant for it.
  bool Unpark();
  // Sleeps until a notification claims this consumer (true) or until the
  // deadline (false, and no longer parked). Either way the Park is over.
  [[nodiscard]] bool Sleep(const Deadline& deadline);

  void NotifyOne();
  [[nodiscard]] bool HasSleepers() const;

 private:
  [[nodiscard]] bool TakeToken(const Deadline& deadline);

  std::atomic<std::int32_t> parked_{0};   // parked and not yet claimed
  std::atomic<std::uint32_t> tokens_{0};  // claims not yet taken up
};

}  // namespace veltrane
