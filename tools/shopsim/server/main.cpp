// shopsim_server: the shop simulator on a port of 127.0.0.1, until SIGINT or
// SIGTERM. Item states and faults can also be changed while it runs through
// the /admin/ endpoints (see ShopSimulator.h).
//
//   shopsim_server [--port N] [--tls] [--wrong-name] [--latency MS]
//                  [--jd ID[:in|out|off][:PRICE]]... [--tmall ID[:QUANTITY][:off][:start=MS]]...
//                  [--promo-link URL]

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shopsim/ShopSimulator.h"

namespace {

// Empty fields are kept and there is at least one field, so callers may read fields[0] unchecked:
// "100:in:" gives "100", "in" and "".
std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    // With no colon left the length is far larger than the rest of the text, and substr clips it
    // to the end.
    fields.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) return fields;
    start = colon + 1;
  }
}

// True only when strtoll uses up the whole text, so "12x" and "" fail. A minus sign is accepted,
// and out may be overwritten even when the result is false.
bool ParseNumber(const std::string& text, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return end != nullptr && *end == '\0';
}

bool ApplyJd(veltrane::ShopSimulator& simulator, const std::string& option) {
  const auto fields = SplitColons(option);
  if (fields[0].empty()) return false;
  // Starts from the state the simulator returns for this ID, so whatever the option does not name
  // keeps its value.
  veltrane::JdItemState item = simulator.JdItem(fields[0]);
  for (size_t i = 1; i < fields.size(); ++i) {
    if (fields[i] == "in") {
      item.inStock = true;
    } else if (fields[i] == "out") {
      item.inStock = false;
    } else if (fields[i] == "off") {
      item.offShelf = true;
    } else if (!fields[i].empty()) {
      // Text that is no keyword is the price, kept as written: "100:in:4999.00" sets stock and
      // price. An empty field changes nothing.
      item.price = fields[i];
    }
  }
  simulator.SetJdItem(fields[0], item);
  return true;
}

bool ApplyTmall(veltrane::ShopSimulator& simulator, const std::string& option) {
  const auto fields = SplitColons(option);
  if (fields[0].empty()) return false;
  veltrane::TmallItemState item = simulator.TmallItem(fields[0]);
  for (size_t i = 1; i < fields.size(); ++i) {
    long long number = 0;
    // "start=5000" is read from its seventh character on and gives 5000 ms. A malformed start also
    // fails the plain number test and so rejects the option.
    if (fields[i] == "off") {
      item.offShelf = true;
    } else if (fields[i].starts_with("start=") && ParseNumber(fields[i].substr(6), number)) {
      item.startTimeMs = number;
    } else if (ParseNumber(fields[i], number)) {
      item.quantity = number;
    } else {
      // Leaving before SetTmallItem means that one bad field keeps the whole option from taking
      // effect.
      return false;
    }
  }
  simulator.SetTmallItem(fields[0], item);
  return true;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: shopsim_server [--port N] [--tls] [--wrong-name] [--latency MS]\n"
      "         [--jd ID[:in|out|off][:PRICE]]... [--tmall ID[:QUANTITY][:off][:start=MS]]...\n"
      "         [--promo-link URL]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  veltrane::ShopSimulator simulator;
  veltrane::ShopSimulatorOptions options;
  // Conditions check hasValue before touching argv[i + 1], and a branch that used the value steps
  // over it. A known option with a missing or bad value fails its own condition, matches no later
  // one and ends in Usage. Items and latency go to the simulator at once, while port and TLS
  // settings wait in options for Start.
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    const bool hasValue = i + 1 < argc;
    long long number = 0;
    if (option == "--tls") {
      options.tls = true;
    } else if (option == "--wrong-name") {
      options.tls = true;
      options.wrongNameCertificate = true;
    } else if (option == "--port" && hasValue && ParseNumber(argv[i + 1], number) && number >= 0 &&
               number < 65536) {
      options.port = static_cast<int>(number);
      ++i;
    } else if (option == "--latency" && hasValue && ParseNumber(argv[i + 1], number) &&
               number >= 0) {
      simulator.SetLatency(std::chrono::milliseconds(number));
      ++i;
    } else if (option == "--jd" && hasValue && ApplyJd(simulator, argv[i + 1])) {
      ++i;
    } else if (option == "--tmall" && hasValue && ApplyTmall(simulator, argv[i + 1])) {
      ++i;
    } else if (option == "--promo-link" && hasValue) {
      simulator.SetPromoLink(argv[++i]);
    } else {
      return Usage();
    }
  }

  // Blocked before the server's threads exist, so they inherit the mask and
  // the signal reaches the sigwait below instead of some worker.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  if (!simulator.Start(options)) {
    std::fprintf(stderr, "shopsim_server: cannot start on port %d\n", options.port);
    return 1;
  }
  std::printf("shopsim listening on %s\n", simulator.BaseUrl().c_str());
  std::printf("test CA: %s\n", simulator.CaFile().c_str());
  // Output to a pipe is buffered in blocks, so without the flush a parent process waiting for
  // these lines would not see them while the server runs.
  std::fflush(stdout);
  int received = 0;
  // A signal that came since the mask was set is still pending and ends this wait at once. Stop
  // then runs as ordinary code on the main thread, free of the limits of a signal handler.
  sigwait(&stopSignals, &received);
  simulator.Stop();
  return 0;
}
