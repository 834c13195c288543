/*
 * Checks how text and member paths become script source. Text turns into one single-quoted ASCII
 * literal, and a path made of names, quoted keys and integer indexes is parsed by Read and
 * rewritten in one form by Accessor. Join goes one step further and puts a variable name in front,
 * with a mode that decides whether an empty path or one that opens with a bracket may follow it.
 * The inputs are tables with GBK bytes among them, because the second byte of a GBK character can
 * equal a backslash and must not be taken for an escape.
 */
#include "json/ScriptPath.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/ScriptLiteral.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

TEST(ScriptLiteral, KeepsEveryCharacterInsideOneAsciiLiteral) {
  struct Case {
    const char* name;
    std::string text;
    std::string literal;
  };
  // The nul case gives the length 5, since a string built from the pointer alone would end at the
  // nul and never test it. A lead byte without a valid second byte becomes "?" and does not
  // swallow what follows: 0x81 and a quote give "?" and then an escaped quote, so the literal
  // still closes where it should.
  const std::vector<Case> cases = {
      {"plain", "abc", "'abc'"},
      {"empty", "", "''"},
      {"single quote", "it's", "'it\\'s'"},
      {"double quote", "say \"hi\"", "'say \"hi\"'"},
      {"backslash", "a\\b", "'a\\\\b'"},
      {"line breaks", "a\r\nb", "'a\\u000d\\u000ab'"},
      {"tab and nul", std::string("a\tb\0c", 5), "'a\\u0009b\\u0000c'"},
      {"delete", "\x7f", "'\\u007f'"},
      {"chinese", SysText("天猫"), "'\\u5929\\u732b'"},
      // 0xD5 0x5C is one character whose second byte is a backslash: the
      // quote after it must stay a quote.
      {"trail byte backslash", "\xD5\\'", "'\\u8aa0\\''"},
      {"lead byte at the end", "a\x81", "'a?'"},
      {"lead byte before a quote", "\x81'", "'?\\''"},
      // 😷 is 95 30 84 31: its digits do not end the run of characters the
      // converter takes, so it arrives whole, as a surrogate pair.
      {"four-byte character", SysText("😷1"), "'\\ud83d\\ude371'"},
      {"script end tag", "</script>", "'</script>'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScriptLiteral(c.text), c.literal);
  }
  std::string out = "x=";
  // U+2028 and U+2029 count as line ends in script source, so they are written as escapes like CR
  // and LF. Appending keeps what the string already holds, here "x=".
  AppendScriptLiteral(out, std::u16string(u"\u2028\u2029'"));
  EXPECT_EQ(out, "x='\\u2028\\u2029\\''");
}

TEST(ScriptPath, RewritesAcceptedPaths) {
  struct Case {
    const char* name;
    std::string path;
    std::string accessor;
    // Follows the source text, not the accessor: the Chinese name starts with a name in the
    // source, so this is false although its accessor opens with a bracket.
    bool startsWithBracket;
  };
  const std::vector<Case> cases = {
      {"one name", "title", ".title", false},
      {"member chain", "item.title", ".item.title", false},
      {"probe quantity", "skuCore.sku2info['0'].quantity", ".skuCore.sku2info['0'].quantity",
       false},
      {"double quotes", "a[\"b c\"]", ".a['b c']", false},
      {"index", "list[12]", ".list[12]", false},
      {"negative index", "list[-1]", ".list[-1]", false},
      {"leading bracket", "[0].name", "[0].name", true},
      {"leading quoted", "['x']", "['x']", true},
      {"spaces", " a . b [ 1 ] ", ".a.b[1]", false},
      {"dollar and underscore", "$a._b9", ".$a._b9", false},
      {"keyword as name", "if.class", ".if.class", false},
      {"chinese name", SysText("商品.名"), "['\\u5546\\u54c1']['\\u540d']", false},
      {"escapes in quotes", "a['x\\'y\\\\z\\n\\u0041\\x42\\q']", ".a['x\\'y\\\\z\\u000aABq']",
       false},
      {"quote of the other kind", "a[\"it's\"]", ".a['it\\'s']", false},
      {"bracket inside quotes", "a['x]y']", ".a['x]y']", false},
      {"gbk with backslash trail in quotes", "a['\xD5\\']", ".a['\\u8aa0']", false},
      {"escaped gbk character", "a['\\\xD5\\']", ".a['\\u8aa0']", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = ScriptPath::Read(c.path);
    // Must stop the test on failure, because the lines below dereference the optional.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Accessor(), c.accessor);
    EXPECT_EQ(parsed->StartsWithBracket(), c.startsWithBracket);
  }
}

TEST(ScriptPath, RefusesAnythingButMemberReads) {
  // A space is accepted beside a dot or bracket but not between two names, so "a b" is refused.
  // The literal with the bytes A1 A1 is split before "b" because a hex escape takes every hex
  // digit that follows it, and "b" is one.
  const std::vector<std::string> paths = {
      "a);evil(",
      "constructor.constructor('return 1')()",
      "a.b()",
      "a;b",
      "a=1",
      "a,b",
      "a||b",
      "a+1",
      "a b",
      "a\nb",
      "a\r",
      "a//x",
      "a/*x*/",
      "a[b]",
      "a['x'+'y']",
      "a['x']['y'",
      "a['x",
      "a['x\\",
      "a['x\ny']",
      "a['\\1']",
      "a['\\0"
      "1']",
      "a['\\u12']",
      "a[1.5]",
      "a[1e3]",
      "a[0x10]",
      "a[]",
      "a.",
      ".a",
      "a..b",
      "1a",
      "a.1",
      "a\\u0041",
      "a\x80",
      "a\x81",
      "a\xFF\xFF",
      "a\xA1\xA1"
      "b",
      "   ",
      "a['x'] = 1",
      "a[0](1)",
      "a['x'];evil()",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ScriptPath::Read(path).has_value());
    // This mode also takes an empty path and a leading bracket, so a refusal here comes from the
    // path itself and not from the mode. A path of spaces is refused even though the empty one is
    // accepted.
    EXPECT_FALSE(ScriptPath::Join("da", path, PathJoin::kTargetB).has_value());
  }
}

TEST(ScriptPath, JoinsAsEachStatementNeeds) {
  struct Case {
    const char* name;
    std::string path;
    PathJoin join;
    std::optional<std::string> code;
  };
  // The modes differ in two answers: whether an empty path means the variable itself, and whether
  // a bracket may follow the variable directly. kPlain allows neither, kTarget only the empty
  // path, kMember only the bracket, and kTargetB both.
  const std::vector<Case> cases = {
      {"plain", "a.b", PathJoin::kPlain, "da.a.b"},
      {"plain empty", "", PathJoin::kPlain, std::nullopt},
      {"plain bracket", "[0]", PathJoin::kPlain, std::nullopt},
      {"target empty", "", PathJoin::kTarget, "da"},
      {"target", "a", PathJoin::kTarget, "da.a"},
      {"target bracket", "[0]", PathJoin::kTarget, std::nullopt},
      {"member bracket", "[0].a", PathJoin::kMember, "da[0].a"},
      {"member", "a[0]", PathJoin::kMember, "da.a[0]"},
      {"member empty", "", PathJoin::kMember, std::nullopt},
      {"target-b empty", "", PathJoin::kTargetB, "da"},
      {"target-b bracket", "[1]", PathJoin::kTargetB, "da[1]"},
      {"refused", "a()", PathJoin::kTargetB, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScriptPath::Join("da", c.path, c.join), c.code);
  }
}

TEST(ScriptPath, RecordsWhereEachPartBegins) {
  auto parsed = ScriptPath::Read("a.bc[12]");
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->Segments().size(), 3u);
  // A name begins at its first letter, after the dot, and an index at its bracket: in "a.bc[12]"
  // that gives 0, 2 and 4. The index keeps its digits as text, and a name leaves that field empty.
  EXPECT_EQ(parsed->Segments()[0].sourceBegin, 0u);
  EXPECT_EQ(parsed->Segments()[1].sourceBegin, 2u);
  EXPECT_EQ(parsed->Segments()[2].sourceBegin, 4u);
  EXPECT_EQ(parsed->Segments()[2].integer, "12");
  EXPECT_EQ(parsed->Segments()[1].integer, "");
}

}  // namespace
}  // namespace veltrane
