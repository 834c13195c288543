/*
 * Checks that WithoutTags drops whole tags from system-encoded text and keeps everything else.
 */
#include "text/Markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/Encoding.h"

namespace veltrane {
namespace {

TEST(Markup, TagsGoAndTheTextStays) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string expected;
  };
  // Only a "<" with a later ">" makes a tag, so a lone "<" or ">" stays as text. A removed tag
  // leaves no space behind, and text made only of tags becomes empty.
  const std::vector<Case> cases = {
      {"the JD stock text", "<strong>有货</strong>，下单后立即发货", "有货，下单后立即发货"},
      {"no tags", "无货", "无货"},
      {"a tag with attributes", "由<span class='hl_red'>京东</span>发货", "由京东发货"},
      {"an unclosed tag stays", "a<b", "a<b"},
      {"a closer alone stays", "a>b", "a>b"},
      {"tags only", "<br/><p></p>", ""},
      {"four-byte characters around", "😷<i>x</i>😷", "😷x😷"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8FromGbk(WithoutTags(SysText(c.utf8))), c.expected);
  }
}

}  // namespace
}  // namespace veltrane
