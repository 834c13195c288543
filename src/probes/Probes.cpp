#include "probes/Probes.h"

#include "probes/JdProbe.h"
#include "probes/TmallProbe.h"

namespace veltrane {
namespace {

void JdTask(std::intptr_t index, std::intptr_t) { ProbeJdItem(static_cast<int>(index)); }
void TmallTask(std::intptr_t index, std::intptr_t) { ProbeTmallItem(static_cast<int>(index)); }

}  // namespace

ProbeRoutines StockProbeRoutines() { return {&JdTask, &TmallTask}; }

}  // namespace veltrane
