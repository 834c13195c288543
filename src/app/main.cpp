// veltrane: the program's entry. Chooses the front end (window or headless),
// reads the settings and hands the probes to the monitoring run.

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/AppOptions.h"
#include "app/DemoShop.h"
#include "app/HistoryCommand.h"
#include "app/HistoryLink.h"
#include "app/ProgramSetup.h"
#include "app/SecretProtection.h"
#include "app/WindowModule.h"
#include "platform/headless/BoardSignal.h"
#include "platform/headless/HeadlessFrontEnd.h"
#include "platform/headless/JournalStream.h"
#include "platform/headless/StopSignals.h"
#include "platform/qt/QtFrontEnd.h"

namespace {

constexpr int kLargeBufferBytes = 256 * 1024;

bool HaveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace veltrane;
  // Shop answers of megabytes come and go on every worker. glibc would raise
  // its mmap threshold after the first such buffer is freed and serve the
  // next ones from per-thread arenas that keep the memory; a fixed threshold
  // keeps every large buffer mapped on its own and given back when freed.
  (void)mallopt(M_MMAP_THRESHOLD, kLargeBufferBytes);
  IgnoreFileSizeSignal();
  if (argc >= 2 && std::string_view(argv[1]) == "history")
    return RunHistoryCommand(argc - 1, argv + 1);
  ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (!parsed.run) {
    std::fputs(parsed.message.c_str(), parsed.exitCode == 0 ? stdout : stderr);
    std::fputc('\n', parsed.exitCode == 0 ? stdout : stderr);
    return parsed.exitCode;
  }
  const AppOptions& options = parsed.options;
  if (!options.headless && !HaveDisplay()) {
    std::fprintf(stderr, "veltrane: no display to open the window on (DISPLAY is not set); %s\n",
                 kNoDisplayHint);
    return 2;
  }
  // Before anything that can take time (the settings, the demo's shop): a
  // stop signal during start-up ends the program at once.
  if (options.headless) {
    InstallStopSignals();
    InstallBoardSignal();
  }
  SessionSetup setup;
  std::string error;
  if (!PrepareProgram(options, setup, error)) {
    std::fprintf(stderr, "veltrane: %s\n", error.c_str());
    return 2;
  }
  if (HoldsSecrets(options, setup.settings)) (void)ProtectSecretsFromDumps();
  // Lives until the program ends: the run talks to it.
  std::optional<DemoShop> demo;
  if (options.demo) {
    demo.emplace();
    if (!demo->Start(error)) {
      std::fprintf(stderr, "veltrane: %s\n", error.c_str());
      return 1;
    }
    demo->Apply(setup);
  }
  // Outlives the front end: the store's last rows are written as it goes.
  std::optional<HistoryLink> history;
  if (!options.noHistory && setup.settings.history) {
    const int keepDays = static_cast<int>(setup.settings.historyDays);
    std::string why;
    // The demo's simulated items never reach the user's history.
    std::string path = options.demo ? std::string() : PrepareHistoryPath(why);
    history.emplace(std::move(path), keepDays, std::move(why));
    history->Attach(setup);
  }
  if (options.headless) {
    // A window can be given items later; a run without one would idle for
    // ever.
    const ControlValues& lists = setup.presets;
    if (lists.jdItems && lists.jdItems->empty() && lists.tmallItems && lists.tmallItems->empty()) {
      std::fprintf(stderr,
                   "veltrane: nothing to watch: the JD and the Tmall list are both empty "
                   "(--jd, --tmall or the settings file's [watch] table)\n");
      return 2;
    }
    // The journal takes each line as an entry of its own: an entry of
    // several lines would be torn apart there.
    HeadlessRun run{.setup = std::move(setup),
                    .runForSeconds = options.runForSeconds,
                    .logFormat = options.logFormat.value_or(
                        StandardOutputIsJournal() ? LogFormat::kLine : LogFormat::kText)};
    return RunHeadlessFrontEnd(run);
  }
  return RunWindowModule(argc, argv, setup);
}
