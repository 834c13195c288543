/*
 * Keeps one process-wide pump pointer, stored with release and loaded with acquire so its reader
 * also sees whatever was written before the install; while null, no thread counts as the window's.
 */
#include "concurrency/MessagePump.h"

#include <atomic>

namespace veltrane {
namespace {
std::atomic<MessagePump*> installedPump{nullptr};
}  // namespace

void InstallMessagePump(MessagePump* pump) { installedPump.store(pump, std::memory_order_release); }

bool OnWindowThread() {
  MessagePump* pump = installedPump.load(std::memory_order_acquire);
  return pump != nullptr && pump->IsWindowThread();
}

void PumpMessages() {
  MessagePump* pump = installedPump.load(std::memory_order_acquire);
  if (pump != nullptr && pump->IsWindowThread()) pump->DispatchPending();
}

}  // namespace veltrane
