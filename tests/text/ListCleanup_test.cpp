/*
 * Checks that RemoveBlankLines gives two results from one call: it trims the caller's variable in
 * place and returns a text with the inner runs of breaks collapsed as well.
 */
#include "text/ListCleanup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {
namespace {

TEST(ListCleanup, RemoveBlankLines) {
  struct Case {
    const char* name;
    std::string in;
    std::string variable;  // what the caller's variable holds afterwards
    std::string out;
  };
  // The variable loses at most one CR LF at each end, so three pairs leave one. The returned text
  // may differ: "a\r\n\r\n" leaves "a\r\n" in the variable but returns "a\r".
  const std::vector<Case> cases = {
      {"one break stays", "a\r\nb", "a\r\nb", "a\r\nb"},
      {"a run of breaks collapses", "a\r\n\r\n\r\nb", "a\r\n\r\n\r\nb", "a\r\nb"},
      {"one trailing pair", "a\r\n", "a", "a"},
      {"one leading pair", "\r\na", "a", "a"},
      {"two trailing pairs keep a CR", "a\r\n\r\n", "a\r\n", "a\r"},
      {"two leading pairs keep an LF", "\r\n\r\na", "\r\na", "\na"},
      {"empty", "", "", ""},
      {"a line of spaces stays", "a\r\n  \r\nb", "a\r\n  \r\nb", "a\r\n  \r\nb"},
      {"bare LF line ends", "a\n\nb", "a\n\nb", "a\nb"},
      {"only a pair", "\r\n", "", ""},
      {"three pairs", "\r\n\r\n\r\n", "\r\n", ""},
      {"lone CR inside a line stays", "a\rb", "a\rb", "a\rb"},
      {"GBK text between breaks", "\xD6\xD0\r\n\r\n\xCE\xC4", "\xD6\xD0\r\n\r\n\xCE\xC4",
       "\xD6\xD0\r\n\xCE\xC4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the call changes its argument.
    std::string text = c.in;
    EXPECT_EQ(RemoveBlankLines(text), c.out);
    EXPECT_EQ(text, c.variable);
  }
}

}  // namespace
}  // namespace veltrane
