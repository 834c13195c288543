/*
 * Pins how an old and a new cookie text become one, and checks the helpers beside it: item names,
 * name lookup, distinct joining, splitting into characters and one-based search. Most cases sit in
 * tables of input and expected output, and a loop runs each row under SCOPED_TRACE so that a
 * failure names its row. MergeCookies writes through both its arguments, so its loop checks the
 * returned text and then both variables.
 */
#include "http/CookieMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/Encoding.h"

namespace veltrane {
namespace {

struct MergeCase {
  const char* name;
  std::string oldCookies;
  std::string newCookies;
  std::string merged;
  // Only the spaces are gone here: "a=1; a=2" becomes "a=1;a=2", and duplicates, a trailing
  // separator or "sid=deleted" all stay.
  std::string newAfter;  // the new-cookie variable afterwards
};

// New items come first, followed by the old items whose name no new item carries: old "a=1; b=2"
// with new "b=3" gives "b=3; a=1". A new "sid=deleted" is left out of the result but still hides
// the old sid.
TEST(MergeCookies, Table) {
  const std::vector<MergeCase> cases = {
      {"new overrides old of the same name", "a=1; b=2", "b=3", "b=3; a=1", "b=3"},
      {"server-side deletion removes the cookie", "sid=1", "sid=deleted", "", "sid=deleted"},
      {"all spaces go, also inside values", "a = 1", "", "a=1", ""},
      {"old name twice keeps its first", "x=1; x=2", "", "x=1", ""},
      {"exact duplicate in new kept once", "", "a=1; a=1", "a=1", "a=1;a=1"},
      {"same name twice in new is not reduced", "", "a=1; a=2", "a=1; a=2", "a=1;a=2"},
      {"empty item between separators survives", "a=1;;b=2", "", "a=1; ; b=2", ""},
      {"deleted test is case-sensitive", "tok=Deleted", "", "tok=Deleted", ""},
      {"deleted new cookie also hides the old one", "a=1; sid=7", "sid=deleted", "a=1",
       "sid=deleted"},
      {"both empty", "", "", "", ""},
      {"full-width spaces go too",
       "a=1;\xA1\xA1"
       "b=2",
       "", "a=1; b=2", ""},
      {"names compare exactly", "SID=1", "sid=2", "sid=2; SID=1", "sid=2"},
      {"item without = is its own name", "flag; a=1", "flag", "flag; a=1", "flag"},
      {"trailing separator gives no empty item", "a=1;", "b=2;", "b=2; a=1", "b=2;"},
      {"the whole run of the start-up cookie", "client_type=android;app_id=161;login_mode=2",
       "login_mode=3; pt=9", "login_mode=3; pt=9; client_type=android; app_id=161",
       "login_mode=3;pt=9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The call rewrites both variables, so it gets copies and the const table keeps the expected
    // texts.
    std::string oldCookies = c.oldCookies;
    std::string newCookies = c.newCookies;
    std::string merged = MergeCookies(oldCookies, newCookies);
    EXPECT_EQ(merged, c.merged);
    EXPECT_EQ(oldCookies, merged) << "the old-cookie variable holds the result";
    EXPECT_EQ(newCookies, c.newAfter);
  }
}

// The name ends at the first "=" and loses its outer spaces, so "a=b=c" gives "a" and "=v" gives
// an empty name.
TEST(CookieName, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sid=42", "sid"}, {" sid =42", "sid"}, {"flag", "flag"}, {"", ""},
      {"=v", ""},        {"a=b=c", "a"},      {" x ", "x"},
  };
  for (const auto& [item, name] : cases) {
    SCOPED_TRACE(item);
    EXPECT_EQ(CookieName(item), name);
  }
}

TEST(HasCookieNamed, MatchesNamesExactly) {
  const std::vector<std::string> items = {"a=1", " b =2", "flag"};
  EXPECT_TRUE(HasCookieNamed(items, "a"));
  EXPECT_TRUE(HasCookieNamed(items, "b"));
  EXPECT_TRUE(HasCookieNamed(items, "flag"));
  EXPECT_FALSE(HasCookieNamed(items, "A"));
  // The second argument is a bare name compared with each item's name, so a whole item finds
  // nothing.
  EXPECT_FALSE(HasCookieNamed(items, "a=1"));
  EXPECT_FALSE(HasCookieNamed({}, ""));
}

TEST(DistinctJoin, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::string separator;
    // True cuts the text at the separator. False cuts it into characters and uses the separator
    // only for joining, so "aab" with "," gives "a,b".
    bool bySeparator;
    std::string out;
  };
  // Cutting this character into bytes would put a separator inside it, so its row passes only if
  // it is handled whole.
  const std::string hao = SysText("好");
  const std::vector<Case> cases = {
      {"duplicates dropped", "a; b; a; c; b", "; ", true, "a; b; c"},
      {"empty piece kept once", "a; ; ; b", "; ", true, "a; ; b"},
      {"trailing separator", "a; b; ", "; ", true, "a; b"},
      {"empty text", "", "; ", true, ""},
      {"characters", "aab" + hao + hao + "c", ",", false, "a,b," + hao + ",c"},
      {"CR LF is one character", "a\r\nb\r\n", "|", false, "a|\r\n|b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DistinctJoin(c.text, c.separator, c.bySeparator), c.out);
  }
}

// A lead byte takes the next byte with it even when that byte is an ASCII letter, so \xB0\x41 is
// one piece. A lead byte at the end of the text has no partner and stands alone.
TEST(SplitCharacters, DoubleByteAndLineBreaks) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      {"ascii", "ab", {"a", "b"}},
      {"double-byte character", "a\xBA\xC3z", {"a", "\xBA\xC3", "z"}},
      {"trail byte that looks like a letter", "\xB0\x41x", {"\xB0\x41", "x"}},
      {"CR LF together, lone LF and CR apart", "\r\n\n\r", {"\r\n", "\n", "\r"}},
      {"last byte stands alone", "a\xBA", {"a", "\xBA"}},
      {"four-byte character", "a\x95\x30\x84\x31z", {"a", "\x95\x30\x84\x31", "z"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts non-empty so that a call which appended instead of replacing would fail.
    std::vector<std::string> pieces = {"stale"};
    EXPECT_EQ(SplitCharacters(c.text, pieces), static_cast<int>(c.pieces.size()));
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(IndexOfText, OneBasedOrMinusOne) {
  const std::vector<std::string> items = {"a", "", "b", "a"};
  // "a" stands at positions 1 and 4, and the first one is reported.
  EXPECT_EQ(IndexOfText(items, "a"), 1);
  EXPECT_EQ(IndexOfText(items, ""), 2);
  EXPECT_EQ(IndexOfText(items, "b"), 3);
  EXPECT_EQ(IndexOfText(items, "A"), -1);
  EXPECT_EQ(IndexOfText({}, "a"), -1);
}

}  // namespace
}  // namespace veltrane
