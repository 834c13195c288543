/*
 * Checks which combinations of options and settings count as holding secrets, then checks in a
 * forked child that the protection call really changes the kernel's dumpable flag.
 */
#include "app/SecretProtection.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace veltrane {
namespace {

TEST(SecretProtection, WhoHoldsSecrets) {
  struct Case {
    const char* name;
    bool headless;
    const char* pushKey;  // nullptr: none given
    const char* pin;
    bool channel;  // one push channel in the settings
    bool holds;
  };
  // With nothing given, only the window counts as holding secrets; a headless run needs a
  // non-empty key, a promotion account or a push channel.
  const Case cases[] = {
      {"window, nothing given", false, nullptr, "", false, true},
      {"headless, nothing given", true, nullptr, "", false, false},
      {"headless, empty key", true, "", "", false, false},
      {"headless with a key", true, "SCT1", "", false, true},
      {"headless with a promotion account", true, nullptr, "pin", false, true},
      {"headless with a push channel", true, nullptr, "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppOptions options;
    options.headless = c.headless;
    if (c.pushKey != nullptr) options.presets.pushKey = c.pushKey;
    Settings settings;
    settings.promoAccountPin = c.pin;
    // A default-constructed channel is enough here, with no field filled in.
    if (c.channel) settings.pushChannels.emplace_back();
    EXPECT_EQ(HoldsSecrets(options, settings), c.holds);
  }
}

// In a child, so that this test process stays dumpable for the others.
TEST(SecretProtection, MakesTheProcessNonDumpable) {
  // The child exits with 0 only if the call reports success and the kernel also reads back 0.
  EXPECT_EXIT(
      {
        const bool done = ProtectSecretsFromDumps();
        std::exit(done && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace veltrane
