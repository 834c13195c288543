/*
 * Pins down what callers can rely on from RegexMatcher: ECMAScript patterns applied to GBK text,
 * with positions given in bytes. A Search runs a pattern over a subject and leaves its results in
 * the matcher, and the counting, reading and replacing calls then answer from that state. The next
 * Search, even a failing one, replaces the state, so each group of checks follows its own Search.
 * Larger rule sets are tables of named rows, each run on a fresh matcher.
 */
#include "text/RegexMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/WorkerStack.h"
#include "text/Encoding.h"
#include "text/ListCleanup.h"

namespace veltrane {
namespace {

TEST(RegexMatcher, MatchesAndGroups) {
  RegexMatcher m;
  // Matches and groups are numbered from 1, while the positions written through the pointer are
  // byte offsets from 0. Here "12-34" starts at offset 2, its second group at 5, and "5-" at 10.
  ASSERT_TRUE(m.Search("(\\d+)-(\\d+)?", "a 12-34 b 5- c"));
  EXPECT_EQ(m.GetPattern(), "(\\d+)-(\\d+)?");
  ASSERT_EQ(m.MatchCount(), 2);
  std::ptrdiff_t position = 0;
  EXPECT_EQ(m.MatchText(1, &position), "12-34");
  EXPECT_EQ(position, 2);
  EXPECT_EQ(m.MatchText(2, &position), "5-");
  EXPECT_EQ(position, 10);
  EXPECT_EQ(m.SubmatchCount(), 2);
  EXPECT_EQ(m.SubmatchText(1, 2, &position), "34");
  EXPECT_EQ(position, 5);
  // An absent group and a group that matched nothing both read as empty text, so the position of
  // -1 is what marks the absent one.
  EXPECT_EQ(m.SubmatchText(2, 2, &position), "") << "a group that took no part";
  EXPECT_EQ(position, -1);
  EXPECT_EQ(m.MatchText(3, &position), "");
  EXPECT_EQ(position, -1);
  // Index 0 does not stand for the whole match. Numbers outside the range, below or above, read as
  // empty text.
  EXPECT_EQ(m.MatchText(0), "");
  EXPECT_EQ(m.SubmatchText(1, 3), "");
}

TEST(RegexMatcher, WorksOnCharactersNotBytes) {
  // 乗 is 81 5C: its trail byte is a backslash. 中 is D6 D0.
  const std::string subject = SysText("价格：乗中x");
  RegexMatcher m;
  // The three characters up to the colon take six bytes, so 乗 sits at offset 6 and 中 at 8. Matched
  // bytewise, the two dots would take the halves of 乗 instead.
  ASSERT_TRUE(m.Search(SysText("：(.)(.)"), subject));
  EXPECT_EQ(m.SubmatchText(1, 1), SysText("乗"));
  std::ptrdiff_t position = 0;
  EXPECT_EQ(m.SubmatchText(1, 2, &position), SysText("中"));
  EXPECT_EQ(position, 8) << "byte offset, not character offset";
  // Search returning true does not mean that something was found, so the count of 0 is checked on
  // its own.
  ASSERT_TRUE(m.Search("\\\\", subject));
  EXPECT_EQ(m.MatchCount(), 0) << "the trail byte is no backslash";
}

TEST(RegexMatcher, AFourByteCharacterIsOneCharacter) {
  const std::string subject = SysText("价😷x");
  RegexMatcher m;
  // 价 takes two bytes and 😷 four, 95 30 84 31, which puts x at offset 6. Read in two-byte halves,
  // the second dot would take 84 31 rather than x.
  ASSERT_TRUE(m.Search(SysText("价(.)(.)"), subject));
  EXPECT_EQ(m.SubmatchText(1, 1), SysText("😷"));
  std::ptrdiff_t position = 0;
  EXPECT_EQ(m.SubmatchText(1, 2, &position), "x");
  EXPECT_EQ(position, 6) << "after two bytes and four";
  ASSERT_TRUE(m.Search("0", subject));
  EXPECT_EQ(m.MatchCount(), 0) << "its second byte is no digit";
}

TEST(RegexMatcher, Options) {
  RegexMatcher m;
  ASSERT_TRUE(m.Search("abc", "ABC abc"));
  EXPECT_EQ(m.MatchCount(), 2) << "not case-sensitive by default";
  // The flags after the subject are, in order: case-sensitive, multiline, global and quote
  // substitution.
  ASSERT_TRUE(m.Search("abc", "ABC abc", true));
  EXPECT_EQ(m.MatchCount(), 1);
  ASSERT_TRUE(m.Search("a", "aaa", false, true, false));
  EXPECT_EQ(m.MatchCount(), 1) << "not global: first match only";
  // ReplaceAll follows the flags of the last Search. With global off only the first match counts,
  // so "aaa" becomes "baa" and not "bbb".
  EXPECT_EQ(m.ReplaceAll("b"), "baa");
  // With substitution off, #引号 is looked for as those very characters, which the subject lacks.
  ASSERT_TRUE(m.Search(SysText("\"(\\w+)#引号"), "say \"hi\"", false, true, true, false));
  EXPECT_EQ(m.MatchCount(), 0) << "no quote substitution by default";
  ASSERT_TRUE(m.Search(SysText("#引号(\\w+)#引号"), "say \"hi\"", false, true, true, true));
  // The pattern reads back with the placeholder already turned into quotes, not as it was passed
  // in.
  EXPECT_EQ(m.GetPattern(), "\"(\\w+)\"");
  EXPECT_EQ(m.SubmatchText(1, 1), "hi");
  ASSERT_TRUE(m.Search("\\u4E2D", SysText("中")));
  EXPECT_EQ(m.MatchCount(), 1) << "ECMAScript \\u escape";
}

// ^ after every CR or LF (also between CR and LF), $ before every CR or LF.
TEST(RegexMatcher, MultilineRule) {
  struct Case {
    const char* name;
    std::string pattern, subject;
    bool multiline;
    int count;
  };
  // In "a\r\nb\nc\rd" a line starts at a, b, c and d and also between CR and LF. \w cannot take
  // the LF, so the first row counts 4 and not 5; the second row shows that extra line start by
  // itself.
  const std::vector<Case> cases = {
      {"^ at each line start", "^\\w", "a\r\nb\nc\rd", true, 4},
      {"^ between CR and LF", "^\\n", "\r\n", true, 1},
      {"$ before LF of a pair", "\\r$", "\r\n", true, 1},
      {"$ before each break", "\\w$", "a\r\nb\nc", true, 3},
      {"not multiline: ^ at the start only", "^\\w", "a\nb", false, 1},
      {"not multiline: $ at the very end only", "\\w$", "a\nb\n", false, 0},
      {"^ in a class is no anchor", "[^a]", "ab", true, 1},
      {"escaped $ is a dollar", "\\$\\d", "$5", true, 1},
      {"dot takes no line break", "a.b", "a\rb a\nb a-b", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegexMatcher m;
    // Multiline is on by default, so the rows that need it off have to pass the flag.
    ASSERT_TRUE(m.Search(c.pattern, c.subject, false, c.multiline));
    EXPECT_EQ(m.MatchCount(), c.count);
  }
}

// Where PCRE2's own reading of a pattern differs from ECMAScript's, the
// ECMAScript one holds: \s is the ECMAScript white space (the full-width
// space included), and a decimal escape with no such group is a legacy octal
// escape, or the digit itself for 8 and 9.
TEST(RegexMatcher, EcmaScriptDialect) {
  const std::string kFullWidthSpace = "\xA1\xA1";  // U+3000
  struct Case {
    const char* name;
    std::string pattern, subject;
    int count;
    // Empty in the row with count 0, because MatchText(1) then has no match to give.
    std::string first;  // the first match
  };
  // With one group, \12 names no group and is octal 12, value 10, the LF. \477 stops after 47,
  // value 39, the apostrophe, since octal 477 is 319 and exceeds a byte; the last 7 is then a
  // plain digit. The \18 literals are split so that the compiler does not read the 8 as part of
  // \x01.
  const std::vector<Case> cases = {
      {"\\s matches the full-width space", "a\\sb", "a" + kFullWidthSpace + "b", 1,
       "a" + kFullWidthSpace + "b"},
      {"\\s matches ASCII white space", "\\s", " \t\r\n\v\f", 6, " "},
      {"\\S does not match the full-width space", "\\S", kFullWidthSpace + "x", 1, "x"},
      {"[\\s] matches the full-width space", "[\\s]", kFullWidthSpace, 1, kFullWidthSpace},
      {"[^\\s] does not", "[^\\s]", kFullWidthSpace + "x", 1, "x"},
      {"[\\S] does not", "[\\S]", kFullWidthSpace + "x", 1, "x"},
      {"\\s is no letter class", "\\s", "sS", 0, ""},
      {"\\1 with no group is U+0001", "a\\1", "a1 a\x01", 1, "a\x01"},
      {"\\1 with a group is a back reference", "(a)\\1", "a\x01 aa", 1, "aa"},
      {"\\1 before its group matches empty", "\\1(a)", "a", 1, "a"},
      {"\\2 with one group is U+0002", "(a)\\2", "aa a\x02", 1, "a\x02"},
      {"\\12 with one group is LF", "(a)\\12", "a1 a\n", 1, "a\n"},
      {"\\18 with no group is U+0001 then 8", "\\18",
       "\x01"
       "8",
       1,
       "\x01"
       "8"},
      {"\\47 takes two octal digits at most", "\\477", "'7", 1, "'7"},
      {"\\8 with no group is the digit", "\\8+", "a88", 1, "88"},
      {"\\1 in a class is U+0001", "[\\1]", "1\x01", 1, "\x01"},
      {"\\47 in a class takes two octal digits at most", "[\\477]+", "'7", 1, "'7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegexMatcher m;
    ASSERT_TRUE(m.Search(c.pattern, c.subject));
    EXPECT_EQ(m.MatchCount(), c.count);
    EXPECT_EQ(m.MatchText(1), c.first);
  }
}

TEST(RegexMatcher, ReplaceAll) {
  struct Case {
    const char* name;
    std::string pattern, subject, replacement, expected;
  };
  // With one group, $10 is $1 followed by a 0, while $2 and $0 name nothing and stay as written.
  // x* matches empty text at offsets 0, 1 and 2 of "ab", hence three dashes. In the blank-line row
  // each LF before a CR and each CR after an LF goes, which leaves the first CR and the last LF as
  // the one break.
  const std::vector<Case> cases = {
      {"groups", "(\\w+)@(\\w+)", "me@host", "$2 at $1", "host at me"},
      {"whole match and dollars", "\\d+", "a1b22", "[$&$$]", "a[1$]b[22$]"},
      {"before and after", "b", "abc", "<$`|$'>", "a<a|c>c"},
      {"unknown group stays", "(a)", "a", "$2$0$", "$2$0$"},
      {"two-digit group falls back to one", "(a)", "a", "$10", "a0"},
      {"empty matches", "x*", "ab", "-", "-a-b-"},
      {"blank-line pattern", "(?:^\\r|\\n$)", "a\r\n\r\n\r\nb", "", "a\r\nb"},
      {"chinese", SysText("无货"), SysText("京东无货"), SysText("有货"), SysText("京东有货")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegexMatcher m;
    ASSERT_TRUE(m.Search(c.pattern, c.subject));
    // The subject is not passed again: ReplaceAll rebuilds the text from what the last Search
    // kept, copying the stretches between matches unchanged.
    EXPECT_EQ(m.ReplaceAll(c.replacement), c.expected);
  }
}

// The list cleanup written as plain code deletes what the blank-line pattern
// deletes, on every small mix of CR, LF and letters.
TEST(RegexMatcher, AgreesWithRemoveBlankLines) {
  const std::string alphabet = "\r\na";
  for (int length = 0; length <= 6; ++length) {
    // There are 3 to the power of length texts of each length, 1093 over all lengths from 0 to 6.
    int total = 1;
    for (int k = 0; k < length; ++k) total *= 3;
    for (int n = 0; n < total; ++n) {
      std::string text;
      // The base-3 digits of n, lowest first, pick the letters. For length 2 and n = 5 they are 2
      // and 1, which gives "a\n".
      for (int k = 0, v = n; k < length; ++k, v /= 3) text.push_back(alphabet[v % 3]);
      std::string variable = text;
      std::string cleaned = RemoveBlankLines(variable);
      RegexMatcher m;
      ASSERT_TRUE(m.Search("(?:^\\r|\\n$)", variable));
      ASSERT_EQ(m.ReplaceAll(""), cleaned) << ::testing::PrintToString(text);
    }
  }
}

TEST(RegexMatcher, FailuresGiveEmptyAnswers) {
  RegexMatcher m;
  EXPECT_EQ(m.MatchCount(), 0) << "before any Search";
  EXPECT_EQ(m.GetPattern(), "");
  // A successful Search comes first so that the failing one has results to clear.
  ASSERT_TRUE(m.Search("a", "a"));
  EXPECT_FALSE(m.Search("(unclosed", "a"));
  EXPECT_EQ(m.MatchCount(), 0);
  EXPECT_EQ(m.GetPattern(), "");
  // After a failed Search the answer is empty text, not the unchanged subject, so a caller must
  // check Search before using it.
  EXPECT_EQ(m.ReplaceAll("x"), "");
  EXPECT_EQ(m.SubmatchCount(), 0);
  EXPECT_FALSE(m.Search("\\uD800", "a")) << "a lone surrogate is no character";
}

// Long subjects and catastrophic patterns end with an answer, not a crash.
TEST(RegexMatcher, LongAndPathologicalInput) {
  std::string big(200000, 'a');
  RegexMatcher m;
  EXPECT_TRUE(m.Search("(a|b)*c", big));
  EXPECT_EQ(m.MatchCount(), 0);
  // Forty letters can be split into runs in 2^39 ways, and the final "!" makes each of them fail.
  std::string nested(40, 'a');
  nested += "!";
  bool finished = m.Search("^(a+)+$", nested);
  // Either outcome of Search passes. Only a run that claims to have finished must report that
  // nothing matched.
  if (finished) {
    EXPECT_EQ(m.MatchCount(), 0);
  }
}

// The matcher keeps its backtracking on the heap: nested data as deep as an
// answer can be, matched by patterns that repeat groups, holds on a
// worker's stack.
TEST(RegexMatcher, DeepInputHoldsOnAWorkersStack) {
  for (const std::size_t depth : {std::size_t{10'000}, std::size_t{1'000'000}}) {
    SCOPED_TRACE(depth);
    // The ASSERT lines inside the lambda leave only the lambda, not the test.
    ASSERT_TRUE(testing::RunOnWorkerStack([depth] {
      const std::string nested = std::string(depth, '[') + std::string(depth, ']');
      RegexMatcher m;
      ASSERT_TRUE(m.Search("^(\\[)*(\\])*$", nested));
      EXPECT_EQ(m.MatchCount(), 1);
      ASSERT_TRUE(m.Search("(\\[|x)+\\]", nested));
      EXPECT_EQ(m.MatchCount(), 1);
      // The match takes all the opening brackets and the first closing one, so depth + 1 bytes. No
      // opening bracket is left for a second match.
      EXPECT_EQ(m.MatchText(1).size(), depth + 1);
    }));
  }
}

TEST(RegexMatcher, CopiesAnswerAlike) {
  RegexMatcher m;
  ASSERT_TRUE(m.Search("\\d", "a1b2"));
  // The copy is taken before m searches again, so its two matches must survive the change to m.
  RegexMatcher copy = m;
  ASSERT_TRUE(m.Search("x", "y"));
  EXPECT_EQ(copy.MatchCount(), 2);
  EXPECT_EQ(copy.MatchText(2), "2");
  EXPECT_EQ(m.MatchCount(), 0);
}

}  // namespace
}  // namespace veltrane
