/*
 * Pins the text work around HTTP headers: capitalising names, taking the name and value out of a
 * line, Base64, and collecting cookies from a response's header text. The helpers turn one string
 * into another, so each test is a table of inputs and results with no network and no state shared
 * between rows. ResponseCookiesFromHeaders depends on the exact form of the header text, which the
 * WebRequest tests pin from the other side.
 */
#include "http/HeaderText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/Base64.h"
#include "http/WebRequest.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

struct TextCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(CapitalizeHeaderNames, Table) {
  // In the dash rows "a--" splits into "a" and an empty piece, which join again as "A-", one dash
  // shorter.
  const std::vector<TextCase> cases = {
      {"one piece", "user-agent: x", "User-Agent: x"},
      {"several pieces", "x-requested-with: y", "X-Requested-With: y"},
      {"other letters stay", "ACCEPT: a\r\naccept-language: zh",
       "ACCEPT: a\r\nAccept-Language: zh"},
      {"value untouched", "referer: http://a/b:c", "Referer: http://a/b:c"},
      {"line without colon dropped", "cookie: a=1\r\nnonsense\r\nhost: h",
       "Cookie: a=1\r\nHost: h"},
      {"empty lines dropped", "\r\naccept: */*\r\n\r\n", "Accept: */*"},
      {"nothing left", "no colon here", ""},
      {"empty", "", ""},
      {"name starting with a digit or dash", "1a: v\r\n-x: w", "1a: v\r\n-X: w"},
      {"double-byte name keeps its bytes", "\xC3\xFB-a: v", "\xC3\xFB-A: v"},
      {"space before colon kept", "accept : v", "Accept : v"},
      // Split on "-" as texts are split: no piece after a trailing "-".
      {"trailing dash", "x-: v", "X: v"},
      {"two trailing dashes", "a--: v", "A-: v"},
      {"dash alone", "-: v", ": v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CapitalizeHeaderNames(c.in), c.out);
  }
}

// In the double-byte row the second byte has the code of "a" but belongs to the character before
// it, so raising it would change the text.
TEST(CapitalizeFirst, AsciiLettersOnly) {
  const std::vector<TextCase> cases = {
      {"letter", "abc", "Abc"}, {"already upper", "Abc", "Abc"},         {"digit", "1bc", "1bc"},
      {"empty", "", ""},        {"double-byte", "\xB0\x61", "\xB0\x61"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CapitalizeFirst(c.in), c.out);
  }
}

// Trimming covers the ASCII space and the full-width space \xA1\xA1 but not the tab. A line
// without a colon gives an empty name and an empty value, not a name alone.
TEST(HeaderNameAndValue, SplitAtFirstColonAndTrim) {
  struct Case {
    const char* name;
    std::string line;
    std::string headerName;
    std::string headerValue;
  };
  const std::vector<Case> cases = {
      {"plain", "Accept: */*", "Accept", "*/*"},
      {"value holds colons", "Referer: http://h:80/x", "Referer", "http://h:80/x"},
      {"spaces trimmed", "  Host :  h  ", "Host", "h"},
      {"full-width spaces trimmed", "\xA1\xA1X:\xA1\xA1v", "X", "v"},
      {"tabs are not spaces", "X:\tv", "X", "\tv"},
      {"no colon", "nonsense", "", ""},
      {"empty value", "X:", "X", ""},
      {"empty name", ": v", "", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HeaderName(c.line), c.headerName);
    EXPECT_EQ(HeaderValue(c.line), c.headerValue);
  }
}

// The rows cover each remainder of the length by three: "foo" needs no padding, "fo" one "=" and
// "f" two. The explicit length on the zero-byte row keeps its NULs, since a plain literal would
// stop at the first one and test the empty text.
TEST(Base64Encode, Rfc4648Vectors) {
  const std::vector<TextCase> cases = {
      {"empty", "", ""},
      {"f", "f", "Zg=="},
      {"fo", "fo", "Zm8="},
      {"foo", "foo", "Zm9v"},
      {"foob", "foob", "Zm9vYg=="},
      {"fooba", "fooba", "Zm9vYmE="},
      {"foobar", "foobar", "Zm9vYmFy"},
      {"high bytes and the last two letters", std::string("\xFB\xFF\xBF", 3), "+/+/"},
      {"zero bytes", std::string("\0\0", 2), "AAA="},
      {"proxy login", "user:pass", "dXNlcjpwYXNz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Base64Encode(c.in), c.out);
  }
}

// A line counts only if it starts with "Set-Cookie: " in that letter case and with that space, and
// it gives the text up to the first semicolon. HeaderTextHoldsTheAnswersOwnHeaderLinesOnly expects
// WebRequest to add the space when a server leaves it out.
TEST(ResponseCookiesFromHeaders, Table) {
  const std::vector<TextCase> cases = {
      {"first pair of each line", "Set-Cookie: sid=42; Path=/\r\nSet-Cookie: lang=cn",
       "sid=42; lang=cn"},
      {"lower-case name not taken", "set-cookie: a=1\r\nSet-Cookie: b=2", "b=2"},
      {"other headers ignored", "Content-Type: text/html\r\nX-Set-Cookie: z=1", ""},
      {"no space after colon is not the name", "Set-Cookie:a=1", ""},
      {"value trimmed", "Set-Cookie:   t=1  ", "t=1"},
      {"empty pair kept as an empty item", "Set-Cookie: ; Path=/\r\nSet-Cookie: u=2", "; u=2"},
      {"no headers", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResponseCookiesFromHeaders(c.in), c.out);
  }
}

}  // namespace
}  // namespace veltrane
