/*
 * Turns argv into typed options in two stages. The CLI11 parser first fills flags and optional
 * strings; a chain of checks then converts each string that was given and stores it, mostly in the
 * presets. An option left out stays an empty optional, distinct from any value the user could
 * give. The first bad value ends the work with exit code 2 and a message, and run becomes true
 * only after the last check has passed.
 */
#include "app/AppOptions.h"

#include <CLI/CLI.hpp>
#include <tuple>
#include <vector>

#include "settings/ControlField.h"
#include "settings/ItemIds.h"
#include "settings/RegionTable.h"
#include "text/RegularFile.h"

namespace veltrane {
namespace {

// A key file holds one short line; anything longer is not one.
constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;

// Two flags drive one three-state value: --sound stores true, --no-sound stores false, and with
// neither the optional stays empty. The callbacks keep a reference to target and run during the
// parse, so target must live until then.
void AddSwitchPair(CLI::App& app, const std::string& name, const std::string& what,
                   std::optional<bool>& target) {
  app.add_flag_callback(
      "--" + name, [&target] { target = true; }, what);
  app.add_flag_callback(
      "--no-" + name, [&target] { target = false; }, "do not " + what);
}

}  // namespace

// The parser writes flags straight into the result through o, so an early return can carry options
// that are only partly filled. A false run marks such a result.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  ParsedCommandLine parsed;
  AppOptions& o = parsed.options;
  CLI::App app("Veltrane watches JD and Tmall items and alerts when one can be bought.",
               "veltrane");
  app.get_formatter()->column_width(34);

  // Kept as text rather than numbers, so that the checks below can quote what was typed and name
  // the accepted range.
  std::optional<std::string> jd, tmall, region, interval, threads, sckey, sckeyFile, runFor,
      alertPolicy, logFormat;
  app.add_flag("--headless", o.headless, "run without a window; log lines go to standard output");
  app.add_flag("--demo", o.demo, "watch simulated shops on this machine (no network needed)");
  app.add_flag("--no-history", o.noHistory,
               "keep no history of this run (veltrane history shows the history)");
  app.add_option("--settings", o.settingsFile, "settings file (TOML)")->type_name("FILE");
  app.add_option("--jd", jd, "JD item ids, comma- or newline-separated")->type_name("IDS");
  app.add_option("--tmall", tmall, "Tmall item ids, comma- or newline-separated")->type_name("IDS");
  app.add_option("--region", region, "delivery province: its name (北京 ...) or row 1-31")
      ->type_name("NAME|N");
  // Help text and range check both read these bounds, so a changed limit shows up in both.
  const NumberField& intervalField = NumberFieldOf(ControlValue::kIntervalMs);
  const NumberField& threadsField = NumberFieldOf(ControlValue::kThreads);
  app.add_option("--interval", interval,
                 "pause after each check, in milliseconds (" + intervalField.bounds.Text() + ")")
      ->type_name("MS");
  app.add_option("--threads", threads,
                 "number of worker threads (" + threadsField.bounds.Text() + ")")
      ->type_name("N");
  AddSwitchPair(app, "browser", "open an item in the browser and end the run",
                o.presets.openBrowser);
  AddSwitchPair(app, "sound", "play the alert sound", o.presets.playSound);
  AddSwitchPair(app, "push", "send the push message", o.presets.sendPush);
  app.add_option("--sckey", sckey, "push service key (SCKEY)")->type_name("KEY");
  app.add_option(
         "--sckey-file", sckeyFile,
         "read the push key from the first line of a file (keeps it out of the process list)")
      ->type_name("FILE");
  app.add_option("--alert-policy", alertPolicy,
                 "every-check: alert at every check that finds an item; once-per-restock: "
                 "again only after a check saw it gone")
      ->type_name("POLICY");
  app.add_option("--run-for", runFor, "end the run after this many seconds (headless)")
      ->type_name("SECONDS");
  app.add_option("--log-format", logFormat,
                 "headless log entries as text (as the window shows them), line (an entry's "
                 "lines joined by \" | \") or json (an object per line); default: line when "
                 "standard output is the journal, else text")
      ->type_name("FORMAT");
  app.set_version_flag("--version", std::string("veltrane ") + VELTRANE_VERSION,
                       "print the version and end");

  // The library reports parse errors by throwing; they end here as messages.
  // "--jd=" must mean an empty list, as "--jd ''" does; the parser takes an
  // empty value after "=" as no value at all, so such options are split.
  std::vector<std::string> args;
  // This parse overload takes its arguments from the back of the vector, hence the loop from last
  // to first and the value pushed before its name. "--jd= --demo" becomes {"--demo", "", "--jd"},
  // read as --jd, an empty value, --demo.
  for (int i = argc - 1; i >= 1; --i) {
    std::string arg = argv[i];
    std::size_t equals = arg.find('=');
    // Splits at the first "=" only: "--settings=a=b" gives --settings and "a=b". An argument
    // without leading dashes keeps its "=".
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      args.push_back(arg.substr(equals + 1));
      args.push_back(arg.substr(0, equals));
    } else {
      args.push_back(std::move(arg));
    }
  }
  // Help and version requests are exceptions derived from ParseError, so their handlers must come
  // first; otherwise both would end with exit code 2.
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    parsed.message = app.help();
    return parsed;
  } catch (const CLI::CallForVersion&) {
    parsed.message = app.version();
    return parsed;
  } catch (const CLI::ParseError& e) {
    parsed.exitCode = 2;
    parsed.message = std::string("veltrane: ") + e.what();
    return parsed;
  }

  // A message quotes the user's own text: no control character of it
  // reaches the terminal.
  auto fail = [&](std::string text) {
    // The cast keeps UTF-8 text intact: where char is signed, bytes from 0x80 up would be negative
    // and count as control characters. A line feed becomes "?" too, which holds the message to one
    // line.
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    parsed.exitCode = 2;
    parsed.message = "veltrane: " + text;
    return parsed;
  };
  for (auto [text, shop, name, out] :
       {std::tuple{&jd, Shop::kJd, "--jd", &o.presets.jdItems},
        std::tuple{&tmall, Shop::kTmall, "--tmall", &o.presets.tmallItems}}) {
    // Tests whether the option was given, not whether it is empty: an empty --jd goes on and sets
    // the preset, while a missing one leaves it unset.
    if (!*text) continue;
    ItemList list = ReadItemList(**text, shop);
    if (!list.bad.empty())
      return fail(std::string(name) + " " + list.bad + ": " + ProblemText(list.problem));
    // The entries as written, as a list box holds them: the run reads their
    // ids and options.
    *out = SplitItemIds(**text);
  }
  if (region) {
    // The converted value goes straight into the preset and is tested there; an empty optional
    // means the text was refused. Interval, threads, alert policy and log format follow the same
    // pattern.
    o.presets.regionRow = RegionRowFromArgument(*region);
    if (!o.presets.regionRow)
      return fail("--region " + *region +
                  ": not a province of the list (北京 ... 新疆) or a row 1-31");
  }
  if (interval) {
    o.presets.intervalMs = ParseBoundedNumber(*interval, intervalField.bounds);
    if (!o.presets.intervalMs)
      return fail("--interval " + *interval + ": not " + intervalField.Expected());
  }
  if (threads) {
    o.presets.threads = ParseBoundedNumber(*threads, threadsField.bounds);
    if (!o.presets.threads)
      return fail("--threads " + *threads + ": not " + threadsField.Expected());
  }
  // Must come before the file is read, because the file's line is stored in sckey and would
  // silently replace a key given directly.
  if (sckey && sckeyFile) return fail("--sckey and --sckey-file: give the key one way");
  if (sckeyFile) {
    std::string text, why;
    if (!ReadRegularFile(*sckeyFile, kMaxKeyFileBytes, text, why))
      return fail("--sckey-file " + *sckeyFile + ": cannot be read (" + why + ")");
    // Without a line feed, find gives npos and substr takes the whole text, so a file with no
    // final line break works. Trailing blanks and the CR of a CR LF go; leading blanks stay.
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    sckey = line;
  }
  if (sckey) {
    // Covers both sources: a key from the file can have no LF left, but a CR in its middle is
    // still refused here.
    if (sckey->find_first_of("\r\n") != std::string::npos)
      return fail("--sckey: a key is one line");
    o.presets.pushKey = *sckey;
  }
  if (alertPolicy) {
    o.alertPolicy = AlertPolicyFromName(*alertPolicy);
    if (!o.alertPolicy)
      return fail("--alert-policy " + *alertPolicy + ": not every-check or once-per-restock");
  }
  if (logFormat) {
    o.logFormat = LogFormatFromName(*logFormat);
    if (!o.logFormat) return fail("--log-format " + *logFormat + ": not text, line or json");
  }
  if (runFor) {
    // The end pointer catches trailing text such as "10s". Writing !(seconds > 0) refuses NaN as
    // well as zero and negatives, and the upper limit refuses infinity. Fractions such as 0.5
    // pass.
    char* end = nullptr;
    double seconds = std::strtod(runFor->c_str(), &end);
    if (runFor->empty() || *end != '\0' || !(seconds > 0) || seconds > 1e9)
      return fail("--run-for " + *runFor + ": not a positive number of seconds");
    o.runForSeconds = seconds;
  }
  parsed.run = true;
  return parsed;
}

}  // namespace veltrane
