/*
 * Runs one table of environment states against XdgFolder for two variables, so both folders are
 * held to the same rule. An absolute value is returned as it is, with or without HOME. An unset,
 * empty or relative value gives HOME plus the folder's own suffix, and without a usable HOME the
 * result is an empty optional.
 */
#include "settings/XdgFolder.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/ScopedVariable.h"

namespace veltrane {
namespace {

using testing::ScopedVariable;

// The same rules for every XDG folder the program reads.
TEST(XdgFolder, AbsoluteValuesWinAndEverythingElseFallsBackToHome) {
  struct Case {
    const char* name;
    const char* value;              // nullptr: unset
    const char* home;               // nullptr: unset
    const char* expectedUnderRoot;  // nullptr: no folder; "~": HOME + the folder under it
  };
  const Case cases[] = {
      {"an absolute value", "/xdg/here", "/home/u", "/xdg/here"},
      {"an absolute value without HOME", "/xdg/here", nullptr, "/xdg/here"},
      {"unset", nullptr, "/home/u", "~"},
      {"empty", "", "/home/u", "~"},
      {"a relative value is ignored", "relative/here", "/home/u", "~"},
      {"a dot is relative too", ".", "/home/u", "~"},
      {"unset without HOME", nullptr, nullptr, nullptr},
      {"a relative value without HOME", "relative/here", nullptr, nullptr},
      {"unset with an empty HOME", nullptr, "", nullptr},
  };
  const struct {
    const char* variable;
    const char* underHome;
  } folders[] = {{"XDG_CONFIG_HOME", ".config"}, {"XDG_STATE_HOME", ".local/state"}};
  for (const auto& folder : folders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(folder.variable) + ": " + c.name);
      // Both variables are set from the row on each pass, so the environment the test was started
      // in does not decide the result.
      ScopedVariable variable(folder.variable, c.value);
      ScopedVariable home("HOME", c.home);
      std::optional<std::filesystem::path> expected;
      if (c.expectedUnderRoot != nullptr) {
        // The home is written out here, so a "~" row must use /home/u; for XDG_STATE_HOME it
        // expects /home/u/.local/state.
        expected = std::string(c.expectedUnderRoot) == "~"
                       ? std::filesystem::path("/home/u") / folder.underHome
                       : std::filesystem::path(c.expectedUnderRoot);
      }
      EXPECT_EQ(XdgFolder(folder.variable, folder.underHome), expected);
    }
  }
}

}  // namespace
}  // namespace veltrane
