#include "probes/Probes.h"

#include "monitor/MonitorRun.h"
#include "probes/JdProbe.h"
#include "probes/TmallProbe.h"

namespace veltrane {
namespace {

// The key of a probe's task is the address of its session.
MonitorSession& SessionOf(std::intptr_t key) { return *reinterpret_cast<MonitorSession*>(key); }

// One check on a worker: its number, the probe, then what follows it.
template <CheckResult (*Probe)(MonitorSession&, int, std::uint64_t), Shop kShop>
void CheckTask(std::intptr_t index, std::intptr_t key) {
  MonitorSession& session = SessionOf(key);
  const int item = static_cast<int>(index);
  const std::uint64_t check = session.run.BeginCheck();
  CheckResult result = Probe(session, item, check);
  result.check = check;
  CheckFinished(session, kShop, item, result);
}

}  // namespace

void CheckFinished(MonitorSession& session, Shop shop, int index, const CheckResult& result) {
  session.board.Record(shop, index, result, Now());
  // A sale about to start is asked about again at once, so that its start
  // is caught; every other check, whatever it found or failed at, waits the
  // user's pause, so that neither a failing shop nor a missing item is
  // asked about faster than the others. A check that gave way to a hold
  // frees its worker at once: the hold is the wait, and the monitor thread
  // hands the shop out again only when it ends.
  using Kind = CheckResult::Kind;
  if (result.kind != Kind::kSaleSoon && result.kind != Kind::kHeld) PauseAfterCheck(session);
}

ProbeRoutines StockProbeRoutines() {
  return {&CheckTask<&ProbeJdItem, Shop::kJd>, &CheckTask<&ProbeTmallItem, Shop::kTmall>};
}

}  // namespace veltrane
