#include "probes/Probes.h"

#include "probes/JdProbe.h"
#include "probes/TmallProbe.h"

namespace veltrane {
namespace {

// The key of a probe's task is the address of its session.
MonitorSession& SessionOf(std::intptr_t key) { return *reinterpret_cast<MonitorSession*>(key); }

void JdTask(std::intptr_t index, std::intptr_t key) {
  ProbeJdItem(SessionOf(key), static_cast<int>(index));
}
void TmallTask(std::intptr_t index, std::intptr_t key) {
  ProbeTmallItem(SessionOf(key), static_cast<int>(index));
}

}  // namespace

ProbeRoutines StockProbeRoutines() { return {&JdTask, &TmallTask}; }

}  // namespace veltrane
