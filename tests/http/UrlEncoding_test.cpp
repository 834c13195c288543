/*
 * Checks percent-encoding of address parts and form values, so that a value cannot act as address
 * or form syntax.
 */
#include "http/UrlEncoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltrane {
namespace {

TEST(UrlEncoding, ComponentsCannotChangeTheAddress) {
  struct Case {
    const char* in;
    // Characters that pass unescaped in addition to the usual ones: with "," the commas in
    // "9987,653,655" stay, while "&" still becomes %26.
    const char* keep;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"100007285152", "", "100007285152"}, {"9987,653,655", ",", "9987,653,655"},
      {"1_72_2799_0", "", "1_72_2799_0"},   {"1&evil=1", ",", "1%26evil%3D1"},
      {"../x?y#z", "", "..%2Fx%3Fy%23z"},   {"a b%", "", "a%20b%25"},
      {"\xB9\xFA", "", "%B9%FA"},           {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(PercentEncode(c.in, c.keep), c.out);
  }
}

TEST(UrlEncoding, FormValuesKeepAmpersandsAndEqualsInside) {
  // A space becomes %20 and not "+", and a real plus becomes %2B.
  EXPECT_EQ(FormEncode("A&B=C D+"), "A%26B%3DC%20D%2B");
  EXPECT_EQ(FormEncode("购"), "%E8%B4%AD");
  EXPECT_EQ(FormEncode("https://x/y?id=1"), "https%3A%2F%2Fx%2Fy%3Fid%3D1");
}

}  // namespace
}  // namespace veltrane
