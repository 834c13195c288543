#pragma once

#include <cstdint>

namespace veltrane {

// What the pool's queue carries: everything a task needs, so posting one
// allocates nothing. The kind tells a routine from a caller's packet value and
// from the stop sentinel, which only the pool itself can post and which no
// value a caller submits can imitate.
struct TaskPacket {
  enum class Kind : std::uint8_t { kRoutine, kValue, kStopSentinel };

  Kind kind = Kind::kRoutine;
  std::uintptr_t value = 0;  // the routine's address, or the caller's packet value
  std::intptr_t param = 0;
  std::intptr_t key = 0;
};

}  // namespace veltrane
