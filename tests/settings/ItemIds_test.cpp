#include "settings/ItemIds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {
namespace {

TEST(SplitItemIds, OneMemberPerLine) {
  EXPECT_EQ(SplitItemIds("a\r\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(SplitItemIds("").empty());
  EXPECT_TRUE(SplitItemIds("\r\n\r\n").empty());
  EXPECT_EQ(SplitItemIds("a\r\n\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
}

TEST(SplitItemIds, CommasAndEveryKindOfLineBreakPartIds) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"one id", "100012043978", {"100012043978"}},
      {"a comma", "100012043978,100008348542", {"100012043978", "100008348542"}},
      {"LF", "1\n2", {"1", "2"}},
      {"CR LF", "1\r\n2", {"1", "2"}},
      {"a lone CR", "1\r2", {"1", "2"}},
      {"all of them in one list", "1,2\r\n3\n4\r5", {"1", "2", "3", "4", "5"}},
      {"spaces and tabs around an id", " \t1 ,  2\t\r\n 3 ", {"1", "2", "3"}},
      {"a space inside an id stays", "天猫 旗舰店 9", {"天猫 旗舰店 9"}},
      {"empty pieces", ",,1,,\r\n\r\n,2,\n\n", {"1", "2"}},
      {"pieces of blanks", " , \t \r\n  ", {}},
      // GB18030 bytes of 商品 and of a four-byte character: no byte of them
      // is a comma, a line break or a space.
      {"system text",
       "\xC9\xCC\xC6\xB7,\x95\x32\x82\x36",
       {"\xC9\xCC\xC6\xB7", "\x95\x32\x82\x36"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitItemIds(c.text), c.ids);
  }
}

}  // namespace
}  // namespace veltrane
