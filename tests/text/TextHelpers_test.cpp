/*
 * Checks the text helpers and the random number helpers. Positions are byte positions counted from
 * 1, and -1 means not found. The searching helpers walk the text character by character, so a
 * match cannot begin or end inside a multi-byte character; FindSubtext is the exception and
 * compares plain bytes. Helpers that return text give an empty one both for a missing marker and
 * for an empty stretch, so callers cannot tell the two apart. The thread test at the end calls the
 * shared random source from several threads.
 */
#include "text/TextHelpers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "text/Encoding.h"

namespace veltrane {
namespace {

// "丶" is GBK 81 41 and "乗" is 81 5C: their trail bytes read as "A" and "\"
// when taken one byte at a time, which is what the character rule guards.
const std::string kTrailA = "\x81\x41";
const std::string kTrailBackslash = "\x81\x5C";

TEST(TextHelpers, TextBefore) {
  struct Case {
    const char* name;
    std::string text, separator;
    std::ptrdiff_t start;
    bool ignoreCase;
    std::string expected;
  };
  // The start moves only the search, not the result, which begins at the front of the text: from
  // position 5 the second colon of "abc:def:ghi" is found and "abc:def" comes back. A separator at
  // the very front gives the same empty text as a missing one.
  const std::vector<Case> cases = {
      {"first separator", "abc:def:ghi", ":", 1, false, "abc"},
      {"start skips the first", "abc:def:ghi", ":", 5, false, "abc:def"},
      {"start 0 counts as 1", "abc:def", ":", 0, false, "abc"},
      {"negative start counts as 1", "abc:def", ":", -7, false, "abc"},
      {"start past the end", "abc:def", ":", 99, false, ""},
      {"not found", "abcdef", ":", 1, false, ""},
      {"empty separator", "abcdef", "", 1, false, ""},
      {"empty text", "", ":", 1, false, ""},
      {"separator at the front", ":abc", ":", 1, false, ""},
      {"case-sensitive by default", "xxSET-COOKIE", "set", 1, false, ""},
      {"case-insensitive", "xxSET-COOKIE", "set", 1, true, "xx"},
      {"separator inside a character is no match", kTrailBackslash + "x\\y", "\\", 1, false,
       kTrailBackslash + "x"},
      {"folding never touches a trail byte", kTrailA + "a", "a", 1, true, kTrailA},
      {"multi-byte separator", SysText("京东：商品名：x"), SysText("："), 1, false,
       SysText("京东")},
      // Byte 8 is the second byte of 机: the search still starts on the
      // character boundaries of the whole text and finds the 【 behind it.
      {"start on a trail byte", SysText("测试手机【行情】"), SysText("【"), 8, false,
       SysText("测试手机")},
      {"a 【 that begins before the start is skipped", SysText("【超市】洗衣液【行情】"),
       SysText("【"), 8, false, SysText("【超市】洗衣液")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextBefore(c.text, c.separator, c.start, c.ignoreCase), c.expected);
  }
}

TEST(TextHelpers, TextBetween) {
  struct Case {
    const char* name;
    std::string text, open, close;
    std::ptrdiff_t start;
    bool ignoreCase;
    std::string expected;
  };
  // Stands for a double quote inside the markers. It is replaced in the markers only and not in
  // the searched text.
  const std::string quote = SysText("#引号");
  // The search for the end marker begins behind the start marker: in "x]abcY]" the first ] is
  // passed over and Y is found. In "(1)(2)" a start of 2 lies behind the first parenthesis, so the
  // second pair is used.
  const std::vector<Case> cases = {
      {"plain", "cat: [670,671,672], x", "cat: [", "],", 1, false, "670,671,672"},
      {"start marker missing", "cat [670],", "cat: [", "],", 1, false, ""},
      {"end marker missing", "cat: [670", "cat: [", "],", 1, false, ""},
      {"end searched after the start marker", "x]abcY]", "abc", "]", 1, false, "Y"},
      {"end right after start", "<a></a>", "<a>", "</a>", 1, false, ""},
      {"first end marker after the start", "(1)(2)", "(", ")", 1, false, "1"},
      {"start position", "(1)(2)", "(", ")", 2, false, "2"},
      {"start past the end", "(1)(2)", "(", ")", 50, false, ""},
      {"quote placeholder", "\"title\":\"Phone\",", quote + "title" + quote + ":" + quote,
       quote + ",", 1, false, "Phone"},
      {"placeholder in the end marker only", "name=\"v\" x", "name=\"", quote, 1, false, "v"},
      {"placeholder text itself is not searched", SysText("a#引号b\"c\""), "a" + quote, "\"", 1,
       false, ""},
      {"case-insensitive markers", "<TITLE>Shop</Title>", "<title>", "</title>", 1, true, "Shop"},
      {"case-sensitive by default", "<TITLE>Shop</title>", "<title>", "</title>", 1, false, ""},
      {"empty start marker", "abc", "", "c", 1, false, ""},
      {"empty end marker", "abc", "a", "", 1, false, ""},
      {"end marker inside a character is no match", "[" + kTrailBackslash + "]\\", "[", "\\", 1,
       false, kTrailBackslash + "]"},
      {"chinese markers", SysText("京东：商品名：手机-京东"), SysText("商品名："), "-", 1, false,
       SysText("手机")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextBetween(c.text, c.open, c.close, c.start, c.ignoreCase), c.expected);
  }
}

TEST(TextHelpers, FindReplaceSplitTrim) {
  EXPECT_EQ(FindText("abcabc", "c"), 3);
  EXPECT_EQ(FindText("abcabc", "c", 4), 6);
  // An empty search text counts as not found, rather than as found at the start.
  EXPECT_EQ(FindText("abc", ""), -1);
  EXPECT_EQ(FindText(kTrailA + "A", "A"), 3) << "the trail byte is not a match";
  EXPECT_EQ(FindText("x", "x", 2), -1);

  EXPECT_EQ(ReplaceText("Cookie: a=1; cookie:b", "cookie:", "", true), " a=1; b");
  // After "aa" at position 1 is replaced, the scan goes on behind it and finds only a single a.
  EXPECT_EQ(ReplaceText("aaa", "aa", "b"), "ba") << "occurrences do not overlap";
  EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceText(kTrailBackslash + "\\u", "\\u", "%u"), kTrailBackslash + "%u");

  using Items = std::vector<std::string>;
  // Two separators in a row give an empty item, but one at the very end adds none. So an empty
  // text gives no items and a lone separator gives one empty item.
  EXPECT_EQ(SplitText("a\r\n\r\nb\r\n", "\r\n"), (Items{"a", "", "b"}));
  EXPECT_EQ(SplitText("a", "\r\n"), (Items{"a"}));
  EXPECT_EQ(SplitText("", ","), Items{});
  EXPECT_EQ(SplitText(",", ","), (Items{""}));

  // Both the plain space and the full-width space A1 A1 are trimmed, in any mixture; tabs stay.
  EXPECT_EQ(TrimText("  \xA1\xA1 a b \xA1\xA1 "), "a b");
  EXPECT_EQ(TrimText("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimText("   "), "");
}

// Characters of every length: one byte, two (表), four (😷 is 95 30 84 31,
// 𝄞 is 94 32 BE 34). A four-byte character is one character: no search
// starts or ends inside it, though its halves look like two-byte characters
// and its second and fourth bytes like digits. A lead byte that nothing can
// follow is a character of its own, so the quote after it is found.
TEST(TextHelpers, EveryCharacterLengthIsOneCharacter) {
  const std::string mask = SysText("😷");
  const std::string clef = SysText("𝄞");
  ASSERT_EQ(mask, "\x95\x30\x84\x31");
  // The bytes 84 31, which have the shape of a two-byte character but here are the tail of 😷.
  const std::string secondHalf = mask.substr(2);
  // Positions in this text: a at 1, 表 at 2, 😷 at 4, 𝄞 at 8, the colon at 12 and the second 😷 at
  // 13.
  const std::string text = "a" + SysText("表") + mask + clef + ":" + mask;
  EXPECT_EQ(FindText(text, mask), 4);
  EXPECT_EQ(FindText(text, mask, 5), 13) << "a start inside a character moves past it";
  EXPECT_EQ(FindText(text, clef), 8);
  EXPECT_EQ(FindText(mask + "1", secondHalf), -1) << "the second half is no character";
  EXPECT_EQ(FindText(mask + "0", "0"), 5) << "nor are its digits";
  EXPECT_EQ(FindText(mask, "0"), -1);
  // Position 6 lies inside the first 😷. The search moves on to the colon at 12, and the result
  // still begins at the front.
  EXPECT_EQ(TextBefore(text, ":", 6), "a" + SysText("表") + mask + clef);
  EXPECT_EQ(TextBetween(text, mask, mask), clef + ":");
  EXPECT_EQ(TextAfterLast(text, clef), ":" + mask);
  // Only the appended copy is replaced; the same two bytes inside each 😷 are left alone.
  EXPECT_EQ(ReplaceText(text + secondHalf, secondHalf, "x"), text + "x");
  using Items = std::vector<std::string>;
  EXPECT_EQ(SplitText(text, mask), (Items{"a" + SysText("表"), clef + ":"}));
  EXPECT_EQ(TextBetween("\x81\"x\"", "\"", "\""), "x") << "a lead byte takes no quote";
  EXPECT_EQ(FindText("\x95\x30x", "0"), 2)
      << "a lead byte and a digit without the rest of a character stand alone";
}

TEST(TextHelpers, TextAfterLast) {
  struct Case {
    const char* name;
    std::string text, marker;
    // No value means that the search covers the whole text.
    std::optional<std::ptrdiff_t> start;
    std::string expected;
  };
  // The search runs backward from the start position. In "a/b/c" position 3 is the b, so the slash
  // at 2 is the last one in reach and "b/c" follows it; from 4 the second slash counts as well. A
  // start past the end covers the whole text, and one below 1 covers nothing.
  const std::vector<Case> cases = {
      {"last marker", "a/b/c", "/", std::nullopt, "c"},
      {"marker missing", "a/b/c", "|", std::nullopt, ""},
      {"marker at the very end", "a/b/", "/", std::nullopt, ""},
      {"empty marker", "a/b", "", std::nullopt, ""},
      {"start before the last marker", "a/b/c", "/", 3, "b/c"},
      {"start on the last marker", "a/b/c", "/", 4, "c"},
      {"start past the end", "a/b/c", "/", 40, "c"},
      {"start below 1", "a/b/c", "/", 0, ""},
      {"multi-byte marker", "a::b::c", "::", std::nullopt, "c"},
      {"marker inside a character is no match", "a/" + kTrailBackslash + "b", "\\", std::nullopt,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextAfterLast(c.text, c.marker, c.start), c.expected);
  }
  // Without regard to case the last marker is the final ".jpg", and nothing follows it.
  EXPECT_EQ(TextAfterLast("x.JPG.jpg", ".JPG", std::nullopt, true), "");
  EXPECT_EQ(TextAfterLast("x.JPG.png", ".jpg", std::nullopt, true), ".png");
}

TEST(TextHelpers, DropAndFind) {
  // The name, its digits and the opening parenthesis are 10 bytes, which leaves "x)". Dropping one
  // more byte from the right leaves the bare content of the call.
  EXPECT_EQ(TextDropLeft("jQuery123(x)", 10), "x)");
  EXPECT_EQ(TextDropRight(TextDropLeft("jQuery123(x)", 10), 1), "x");
  EXPECT_EQ(TextDropLeft("abc", 3), "");
  // A count above the length empties the text and a negative one drops nothing, so callers need
  // not clamp it first.
  EXPECT_EQ(TextDropRight("abc", 9), "");
  EXPECT_EQ(TextDropLeft("abc", -2), "abc");
  EXPECT_EQ(TextDropRight("abc", -2), "abc");

  struct Case {
    const char* name;
    std::string text, subtext;
    std::ptrdiff_t start;
    bool ignoreCase;
    std::ptrdiff_t expected;
  };
  // The last row is where FindSubtext differs from FindText: it reports the trail byte 41 at
  // position 2 as an A.
  const std::vector<Case> cases = {
      {"first", "abcabc", "c", 1, false, 3},
      {"from position 4", "abcabc", "c", 4, false, 6},
      {"start 0 counts as 1", "abcabc", "a", 0, false, 1},
      {"empty text", "", "c", 1, false, -1},
      {"empty subtext", "abc", "", 1, false, -1},
      {"case-insensitive", "ABC", "b", 1, true, 2},
      {"case-sensitive", "ABC", "b", 1, false, -1},
      {"start past the end", "abc", "c", 4, false, -1},
      {"plain byte search enters characters", kTrailA, "A", 1, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindSubtext(c.text, c.subtext, c.start, c.ignoreCase), c.expected);
  }
}

TEST(TextHelpers, TrimSpacesInPlace) {
  std::string text = "  a b ";
  // The argument itself is changed and the result is returned as well, so both are compared. Only
  // plain spaces go; the tabs below stay.
  EXPECT_EQ(TrimSpacesInPlace(text), "a b");
  EXPECT_EQ(text, "a b");
  std::string tabs = "\ta\t";
  EXPECT_EQ(TrimSpacesInPlace(tabs), "\ta\t");
  std::string blank = "   ";
  EXPECT_EQ(TrimSpacesInPlace(blank), "");
  EXPECT_EQ(blank, "");
}

TEST(TextHelpers, RandomNumbersStayInRange) {
  for (int i = 0; i < 200; ++i) {
    // Both ends belong to the range, so equal bounds leave one possible value.
    EXPECT_EQ(RandomInRange(5, 5), 5);
    int v = RandomInRange(-3, 3);
    EXPECT_GE(v, -3);
    EXPECT_LE(v, 3);
    EXPECT_GE(RandomInRange(), 0);
    // Bounds given in the wrong order are swapped, so 9 and 2 mean 2 to 9.
    int swapped = RandomInRange(9, 2);
    EXPECT_GE(swapped, 2);
    EXPECT_LE(swapped, 9);
  }
  struct Case {
    const char* name;
    int kind;
    std::string allowed;
  };
  // Kind 1 gives odd digits and 0 gives any digit; both 2 and -1 give even ones.
  const std::vector<Case> cases = {{"any digit", 0, "0123456789"},
                                   {"odd", 1, "13579"},
                                   {"even", 2, "02468"},
                                   {"even", -1, "02468"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<char> seen;
    // 50 rounds of 6 digits make the 300 draws. If the ten digits are equally likely, a given one
    // is missed with a chance of 0.9^300, about 2 in 10^14, so a failure here is hardly bad luck.
    for (int i = 0; i < 50; ++i) {
      std::string digits = RandomDigits(6, c.kind);
      ASSERT_EQ(digits.size(), 6u);
      for (char d : digits) {
        EXPECT_NE(c.allowed.find(d), std::string::npos) << digits;
        seen.insert(d);
      }
    }
    EXPECT_EQ(seen.size(), c.allowed.size()) << "every allowed digit turns up in 300 draws";
  }
  // A count of zero or less gives empty text.
  EXPECT_EQ(RandomDigits(0), "");
  EXPECT_EQ(RandomDigits(-4), "");
}

TEST(TextHelpers, RandomIsSafeAcrossThreads) {
  std::vector<std::thread> threads;
  // One slot for each thread, sized before the threads start and read after the joins, so the
  // counters need no lock and only the random source is shared.
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &bad] {
      for (int i = 0; i < 5000; ++i) {
        // Four threads make 20000 calls in all on the range 0 to 9, and each value outside it is
        // counted.
        int v = RandomInRange(0, 9);
        if (v < 0 || v > 9) ++bad[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int b : bad) EXPECT_EQ(b, 0);
}

}  // namespace
}  // namespace veltrane
