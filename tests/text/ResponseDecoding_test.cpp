/*
 * Checks the functions that turn response bytes into GBK text, by comparing exact output bytes.
 * Utf8ToGbk converts whole texts, DecodeUnicodeEscapes resolves script and percent escapes, and
 * BytesAsUnicodeText reads byte pairs as UTF-16LE code units. DecodeUnicodeEscapes has a second
 * path: when the text cannot stand as a literal, its prepared bytes get that same pairwise
 * reading. In all three a zero ends the text.
 */
#include "text/ResponseDecoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/Encoding.h"

namespace veltrane {
namespace {

const std::string kZhong = "\xD6\xD0";  // 中

TEST(ResponseDecoding, Utf8ToGbk) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // Rows with a zero byte give the length explicitly, since a plain literal would stop at the
  // zero. "a\xFF" is split from "b" because b is a hex digit and would join the escape.
  const std::vector<Case> cases = {
      {"Chinese character", "\xE4\xB8\xAD", kZhong},
      {"empty", "", ""},
      {"U+1F600, four bytes", "\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"},
      {"malformed byte",
       "a\xFF"
       "b",
       "a?b"},
      {"a zero byte ends the text", std::string("\xE4\xB8\xAD\0\xE6\x96\x87", 7), kZhong},
      {"a leading zero byte leaves nothing", std::string("\0a", 2), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToGbk(c.in), c.out);
  }
}

TEST(ResponseDecoding, DecodeUnicodeEscapes) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // Two backslashes before u4E2D still give the one character, as for text escaped twice. The pair
  // D83D DE00 joins to U+1F600: 3D times 400 plus 200 plus 10000, all in hex. In 81 5C the second
  // byte belongs to a character, so the u4E2D behind it stays plain text.
  const std::vector<Case> cases = {
      {"u escape", "\\u4E2D", kZhong},
      {"lower-case hex", "{\"StockStateName\":\"\\u6709\\u8d27\"}",
       SysText("{\"StockStateName\":\"有货\"}")},
      {"plain text", "abc", "abc"},
      {"CR LF in the middle is kept", "a\r\nb", "a\r\nb"},
      {"leading CR LF is kept", "\r\na", "\r\na"},
      {"leading lone CR is dropped", "\ra", "a"},
      {"escaped quote", "a\\\"b", "a\"b"},
      {"doubled backslash", "a\\\\b", "a\\b"},
      {"escaped slash", "http:\\/\\/x", "http://x"},
      {"percent hex", "%41", "A"},
      {"percent u", "%u4E2D", kZhong},
      {"short percent u stays", "%u4E2", "%u4E2"},
      {"percent alone stays", "100%", "100%"},
      {"single quote", "it's", "it's"},
      {"right single quotation mark becomes a quote", "\\u2019", "'"},
      {"escaped JSON backslash before u", "\\\\u4E2D", kZhong},
      {"x escape", "\\x41", "A"},
      {"control escapes", "a\\tb\\nc", "a\tb\nc"},
      {"octal escape", "\\101\\102", "AB"},
      {"an escaped zero ends the text", "\\101\\0B", "A"},
      {"a percent-escaped zero ends the text", "a%00z", "a"},
      {"a zero byte ends the text", std::string("a\0\\u4E2D", 8), "a"},
      {"other escaped character", "\\q", "q"},
      {"escaped GBK character", "\\" + kZhong, kZhong},
      {"GBK trail byte 5C is no backslash", "\x81\x5Cu4E2D", "\x81\x5Cu4E2D"},
      {"lone surrogate", "\\uD800x", "?x"},
      {"surrogate pair", "\\uD83D\\uDE00x", "\x94\x39\xFC\x36x"},
      {"a four-byte character whose digits follow a backslash", "\x94\x39\xFC\x36\\u4E2D",
       "\x94\x39\xFC\x36\xD6\xD0"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeUnicodeEscapes(c.in), c.out);
  }
}

// A text that is no valid literal body comes back as its prepared bytes read
// pairwise as UTF-16LE code units.
TEST(ResponseDecoding, InvalidLiteralFallsBackToUtf16Reading) {
  struct Case {
    const char* name;
    std::string in;
    std::u16string units;
  };
  const std::vector<Case> cases = {
      {"lone LF", "ab\ncd", u"\x6261\x630A"},
      {"trailing backslash", "ab\\", u"\x6261"},
      {"bad x escape", "\\xZZ", u"\x785C\x5A5A"},
      {"CR after the first byte", "a\rb\r", u"\x0D61\x0D62"},
      {"u escape prepared as %u", "\\uZZ\n", u"\x7525\x5A5A"},
      // The text ends at its zero byte, leaving a trailing backslash.
      {"backslash before a zero byte", std::string("\\\0", 2), u""},
      {"text, then a backslash before a zero byte", std::string("ab\\\0cd", 6), u"\x6261"},
      // A value that ends at once is no result either.
      {"decodes to a zero at once", "%00z", u"\x3025\x7A30"},
      // The last byte, "x", is an odd one and dropped.
      {"u escape of zero at once", "\\u0000x", u"\x7525\x3030\x3030"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected units go through GbkFromUtf16 because the function returns GBK text on this
    // path too.
    EXPECT_EQ(DecodeUnicodeEscapes(c.in), GbkFromUtf16(c.units));
  }
}

TEST(ResponseDecoding, BytesAsUnicodeText) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // "-N" is 2D 4E, read low byte first as U+4E2D, which is 中.
  const std::vector<Case> cases = {
      {"byte pairs as UTF-16LE", std::string("A\0-N", 4), "A" + kZhong},
      {"odd byte dropped", std::string("A\0-N!", 5), "A" + kZhong},
      {"empty", "", ""},
      {"a zero code unit ends the text", std::string("A\0\0\0B\0", 6), "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BytesAsUnicodeText(c.in), c.out);
  }
}

// Any byte pattern gives a defined result without reading past the text.
TEST(ResponseDecoding, AnyBytesEnd) {
  // Builds 1024 bytes in groups of four: a value, a backslash, the complement of the value and a
  // percent sign. Each byte value thus stands both right before and right after a backslash.
  std::string all;
  for (int a = 0; a < 256; ++a) {
    all.push_back(static_cast<char>(a));
    all.push_back('\\');
    all.push_back(static_cast<char>(255 - a));
    all.push_back('%');
  }
  // 37 leaves remainder 1 when divided by 4, so successive cuts fall on each of the four places in
  // a group. The views that end at a cut have more bytes behind them in memory and no closing
  // zero, so the length is the only bound.
  for (size_t cut = 0; cut < all.size(); cut += 37) {
    (void)DecodeUnicodeEscapes(std::string_view(all).substr(cut));
    (void)DecodeUnicodeEscapes(std::string_view(all).substr(0, cut));
  }
  // The results are dropped on purpose: coming back from every call is what is checked.
  SUCCEED();
}

}  // namespace
}  // namespace veltrane
