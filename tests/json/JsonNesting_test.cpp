#include "json/JsonNesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/Encoding.h"

namespace veltrane {
namespace {

struct NestingCase {
  const char* name;
  std::string text;
  std::size_t limit;
  bool deeper;
};

TEST(JsonNesting, CountsBracketsOutsideStringsAsTheEngineReadsThem) {
  const std::string lead = "\x81";  // a GB18030 lead byte
  const std::vector<NestingCase> cases = {
      {"flat", "{\"a\":1,\"b\":[1,2]}", 2, false},
      {"at the limit", "[[[]]]", 3, false},
      {"one past", "[[[[]]]]", 3, true},
      {"objects and arrays alike", "{\"a\":[{\"b\":[]}]}", 3, true},
      {"closed levels do not add up", "[[]][[]][[]]", 2, false},
      {"unclosed", std::string(10, '['), 9, true},
      {"brackets in strings are text", "[\"[[[[{{{{\"]", 1, false},
      {"an escaped quote does not end the string", R"(["\"[[[[["])", 1, false},
      {"an escaped backslash does", R"(["\\",[[[]]]])", 3, true},
      {"a stray closer never goes below zero", "]]]][[", 1, true},
      // A two-byte character whose trail byte is a backslash escapes
      // nothing: the quote after it ends the string.
      {"trail byte 0x5C", "[\"\x81\\\",[[[]]]]", 3, true},
      // A lead byte followed by a quote is no character: the engine's
      // conversion makes it "?" and the quote ends the string.
      {"lead byte before a quote", "[\"" + lead + "\",[[[]]]]", 3, true},
      {"lead byte at the very end", "[[\"" + lead, 1, true},
      {"four-byte characters", "[\"" + SysText("表情😷🎉𝄞") + "[[[\"]", 1, false},
      {"empty", "", 0, false},
  };
  for (const NestingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonNestsDeeperThan(c.text, c.limit), c.deeper);
  }
}

TEST(JsonNesting, DeepTextIsScannedWithoutRecursion) {
  for (const std::size_t depth : {std::size_t{10'000}, std::size_t{1'000'000}}) {
    SCOPED_TRACE(depth);
    const std::string text = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_TRUE(JsonNestsDeeperThan(text, 64));
    EXPECT_FALSE(JsonNestsDeeperThan(text, depth));
  }
}

}  // namespace
}  // namespace veltrane
