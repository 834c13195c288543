/*
 * Checks that a mistyped key is matched to the one known key close to it, and that nothing is
 * suggested when no key is close or two are equally so.
 */
#include "settings/NearestName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

TEST(NearestName, SuggestsASlipOfTheHandAndNothingElse) {
  const std::vector<std::string_view> keys = {"JdItemHost",        "JdChatHost", "JdStockHost",
                                              "TmallItemHost",     "CaFile",     "AlertPolicy",
                                              "JsonAnswerMaxBytes"};
  struct Case {
    const char* typed;
    std::optional<std::string> nearest;
  };
  // "JsonAnswrMaxByte" lacks two letters and is still matched. "JdHost" is four letters short of
  // both JdItemHost and JdChatHost, so neither is offered.
  const std::vector<Case> cases = {
      {"JdStokHost", "JdStockHost"},  // a letter dropped
      {"JdItemHosts", "JdItemHost"},  // one added
      {"jditemhost", "JdItemHost"},   // letter case
      {"JdItmeHost", "JdItemHost"},   // two swapped
      {"CaFiel", "CaFile"},
      {"AlertPolicey", "AlertPolicy"},
      {"JsonAnswrMaxByte", "JsonAnswerMaxBytes"},
      {"PushKey", std::nullopt},  // nothing near
      {"Host", std::nullopt},
      {"JdHost", std::nullopt},  // as near to two as to one: no guess
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(NearestName(c.typed, keys), c.nearest);
  }
  // The hint brings its own leading space and is empty without a match, so it can be appended to a
  // message as it is.
  EXPECT_EQ(DidYouMean("JdStokHost", keys), " (did you mean `JdStockHost`?)");
  EXPECT_EQ(DidYouMean("PushKey", keys), "");
}

}  // namespace
}  // namespace veltrane
