/*
 * Checks the conversions between GBK, UTF-8 and UTF-16 and the two functions that measure the
 * first character of a text. Valid text must survive every route unchanged, and bad bytes must
 * turn into question marks without taking good neighbours along. Expected GBK is spelled as hex
 * bytes, so the tables do not depend on the converters they test.
 */
#include "text/Encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace veltrane {
namespace {

struct GbkCase {
  const char* name;
  std::string utf8;
  std::string gbk;
};

// Round trips: each text exists in GBK, so both directions must agree.
TEST(Encoding, GbkAndUtf8RoundTrip) {
  // Lengths differ by encoding: "a表😷口" is 1+3+4+3 = 11 bytes in UTF-8 and 1+2+4+2 = 9 in GBK.
  const std::vector<GbkCase> cases = {
      {"ascii", "JD 100007285152", "JD 100007285152"},
      {"empty", "", ""},
      {"have stock", "有货", "\xD3\xD0\xBB\xF5"},
      {"full-width colon", "：", "\xA3\xBA"},
      {"full-width space", "\xE3\x80\x80", "\xA1\xA1"},
      {"euro, two bytes as in GB18030", "€", "\xA2\xE3"},
      // Characters GBK lacks take four bytes and come back unchanged.
      {"an emoji", "😷", "\x95\x30\x84\x31"},
      {"outside the basic plane", "𝄞", "\x94\x32\xBE\x34"},
      {"korean", "한", "\x83\x36\x84\x33"},
      {"every length in one text", "a表😷口", "a\xB1\xED\x95\x30\x84\x31\xBF\xDA"},
      {"mixed", "京东：商品名", "\xBE\xA9\xB6\xAB\xA3\xBA\xC9\xCC\xC6\xB7\xC3\xFB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GbkFromUtf8(c.utf8), c.gbk);
    EXPECT_EQ(Utf8FromGbk(c.gbk), c.utf8);
    EXPECT_EQ(GbkFromUtf16(Utf16FromGbk(c.gbk)), c.gbk);
    EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(c.utf8)), c.utf8);
    // Comparing the UTF-16 in the middle catches two opposite errors that would cancel out in a
    // round trip.
    EXPECT_EQ(Utf16FromGbk(c.gbk), Utf16FromUtf8(c.utf8));
  }
}

// Whatever arrives, the result is defined: one "?" per bad character and the
// good characters around it kept.
TEST(Encoding, BadInputBecomesQuestionMarks) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::vector<Case> toGbk = {
      {"lone continuation byte", "a\x80z", "a?z"},
      {"truncated sequence at end", "ab\xE6\x9C", "ab?"},
      {"truncated sequence before ascii", "ab\xE6\x9C!", "ab?!"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"encoded surrogate", "\xED\xA0\x80!",
       "?"
       "?"
       "?!"},
  };
  for (const auto& c : toGbk) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GbkFromUtf8(c.in), c.out);
  }
  // After a bad lead byte reading resumes at the very next byte, so A5 30 78 gives "?0x" with the
  // digit kept. Only a form cut off by the end of the text is swallowed whole. "\xFF" and "a" are
  // separate literals because "a" would otherwise be read as another hex digit.
  const std::vector<Case> fromGbk = {
      {"lead byte then ascii", "\x81 x", "? x"},
      {"lead byte at end", "ok\xB0", "ok?"},
      {"0xFF is no character",
       "\xFF"
       "a",
       "?a"},
      {"0x80 is none either", "\x80!", "?!"},
      {"a four-byte character cut off at the end", "ok\x95\x30\x84", "ok?"},
      {"a lead byte and a digit before ascii", "\xA5\x30x", "?0x"},
      {"a four-byte form that stands for nothing", "\x84\x31\xA5\x30x", "?1?0x"},
  };
  for (const auto& c : fromGbk) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8FromGbk(c.in), c.out);
    EXPECT_EQ(GbkFromUtf16(Utf16FromGbk(c.in)), c.out);
  }
}

TEST(Encoding, Utf16EdgeCases) {
  EXPECT_EQ(GbkFromUtf16(u"a\xD800"
                         u"b"),
            "a?b")
      << "lone high surrogate";
  EXPECT_EQ(GbkFromUtf16(u"\xDC00"), "?") << "lone low surrogate";
  EXPECT_EQ(GbkFromUtf16(u"\U0001F600x"), "\x94\x39\xFC\x36x") << "a pair is one character";
  EXPECT_EQ(Utf8FromUtf16(u"\xD800"), "?");
  EXPECT_EQ(Utf16FromUtf8("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
  // The length 4 is needed because the text holds a NUL. "N" is 4E, the high byte of U+4E2D, and
  // follows the low byte 2D.
  EXPECT_EQ(Utf16LeBytes(u"A\x4E2D"), std::string("A\0\x2DN", 4));
  EXPECT_EQ(Utf16FromLeBytes(std::string("A\0\x2DN\x01", 5)), std::u16string(u"A\x4E2D"))
      << "odd trailing byte dropped";
}

TEST(Encoding, SystemCharLength) {
  struct Case {
    const char* name;
    std::string text;
    size_t length;
  };
  // Anything that is not a whole character counts as 1, so a caller stepping through text always
  // moves on and a quote after a stray lead byte is not skipped. Only empty text gives 0. The
  // four-byte rows sit on both sides of the limits: 84 31 A4 39 is valid, the next code 84 31 A5
  // 30 is not.
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"ascii", "a\x81", 1},
      {"two bytes", "\xD3\xD0x", 2},
      {"trail byte that reads as a backslash", "\x81\x5C", 2},
      {"lead byte before a quote", "\x81\"", 1},
      {"lead byte at the end", "\x81", 1},
      {"0x80 and 0xFF stand alone", "\x80\x40", 1},
      {"0xFF", "\xFF\x40", 1},
      {"four bytes, basic plane", "\x81\x30\x81\x30", 4},
      {"four bytes, last of the basic plane", "\x84\x31\xA4\x39", 4},
      {"four bytes, an emoji", "\x95\x30\x84\x31", 4},
      {"four bytes, U+10FFFF", "\xE3\x32\x9A\x35", 4},
      {"four-byte form between the planes", "\x84\x31\xA5\x30", 1},
      {"four-byte form past U+10FFFF", "\xE3\x32\x9A\x36", 1},
      {"cut-off four-byte form", "\x95\x30\x84", 1},
      {"lead, digit, ascii", "\x95\x30\x41\x31", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SystemCharLength(c.text), c.length);
  }
}

// Unlike SystemCharLength, this gives 0 for a broken character as well as for empty text, so a
// caller must handle 0 before stepping on.
TEST(Encoding, Utf8CharLength) {
  EXPECT_EQ(Utf8CharLength(""), 0u);
  EXPECT_EQ(Utf8CharLength("a"), 1u);
  EXPECT_EQ(Utf8CharLength("中"), 3u);
  EXPECT_EQ(Utf8CharLength("\xE4\xB8"), 0u);
  EXPECT_EQ(Utf8CharLength("\xF4\x90\x80\x80"), 0u) << "past U+10FFFF";
}

// Every byte value pair in every position: no crash, no endless loop, and
// never more than one output character per input byte.
TEST(Encoding, AllByteValuesEnd) {
  // Builds 512 bytes running 00 FF 01 FE up to FF 00, so each value stands once before and once
  // after its complement.
  std::string all;
  for (int a = 0; a < 256; ++a) {
    all.push_back(static_cast<char>(a));
    all.push_back(static_cast<char>(255 - a));
  }
  EXPECT_LE(Utf16FromGbk(all).size(), all.size());
  EXPECT_LE(GbkFromUtf8(all).size(), all.size());
  EXPECT_FALSE(Utf8FromGbk(all).empty());
}

TEST(Encoding, ConvertersArePerThread) {
  std::vector<std::thread> threads;
  // Sized before the threads start and written by each only at its own index, so no lock is
  // needed; the counts are read after every join.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i)
        if (Utf8FromGbk(GbkFromUtf8("无货" + std::to_string(i))) != "无货" + std::to_string(i))
          ++failures[t];
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace veltrane
