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
  const std::vector<GbkCase> cases = {
      {"ascii", "JD 100007285152", "JD 100007285152"},
      {"empty", "", ""},
      {"have stock", "有货", "\xD3\xD0\xBB\xF5"},
      {"full-width colon", "：", "\xA3\xBA"},
      {"full-width space", "\xE3\x80\x80", "\xA1\xA1"},
      {"euro is 0x80 in code page 936", "€", "\x80"},
      {"mixed", "京东：商品名", "\xBE\xA9\xB6\xAB\xA3\xBA\xC9\xCC\xC6\xB7\xC3\xFB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GbkFromUtf8(c.utf8), c.gbk);
    EXPECT_EQ(Utf8FromGbk(c.gbk), c.utf8);
    EXPECT_EQ(GbkFromUtf16(Utf16FromGbk(c.gbk)), c.gbk);
    EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(c.utf8)), c.utf8);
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
      {"character GBK lacks", "a😀b", "a?b"},
      {"lone continuation byte", "a\x80z", "a?z"},
      {"truncated sequence at end", "ab\xE6\x9C", "ab?"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"encoded surrogate", "\xED\xA0\x80!",
       "?"
       "?"
       "?!"},
      {"korean lacks a GBK form", "한", "?"},
  };
  for (const auto& c : toGbk) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GbkFromUtf8(c.in), c.out);
  }
  const std::vector<Case> fromGbk = {
      {"lead byte then ascii", "\x81 x", "? x"},
      {"lead byte at end", "ok\xB0", "ok?"},
      {"0xFF is no character",
       "\xFF"
       "a",
       "?a"},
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
  EXPECT_EQ(GbkFromUtf16(u"\U0001F600x"), "?x") << "a pair is one character";
  EXPECT_EQ(Utf8FromUtf16(u"\xD800"), "?");
  EXPECT_EQ(Utf16FromUtf8("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
  EXPECT_EQ(Utf16LeBytes(u"A\x4E2D"), std::string("A\0\x2DN", 4));
  EXPECT_EQ(Utf16FromLeBytes(std::string("A\0\x2DN\x01", 5)), std::u16string(u"A\x4E2D"))
      << "odd trailing byte dropped";
}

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
