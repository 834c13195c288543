/*
 * Checks that LogField makes foreign text fit for one log line: control and invisible characters
 * become spaces, and long text is cut with an ellipsis. It works on GBK, so the tests convert on
 * the way in and back out.
 */
#include "text/LogField.h"

#include <gtest/gtest.h>

#include "text/Encoding.h"

namespace veltrane {
namespace {

TEST(LogField, ShopTextCannotBreakALineNorDriveATerminal) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string expected;
  };
  // Each hidden character turns into one space, so CR LF leaves two. The row with the NUL passes
  // its length, 6, since the text would otherwise end at the NUL.
  const std::vector<Case> cases = {
      {"plain", "华为 Mate 60", "华为 Mate 60"},
      {"characters of every length stay", "表情😷🎉𝄞口罩", "表情😷🎉𝄞口罩"},
      {"a forged line", "手机\r\n12:00:00：京东：商品名：假", "手机  12:00:00：京东：商品名：假"},
      {"terminal title and colours", "\x1b]0;owned\x07名\x1b[31m红", " ]0;owned 名 [31m红"},
      {"tab, NUL and DEL", std::string("a\tb\0c\x7f", 6), "a b c "},
      {"C1 controls: next line and the one-byte CSI", "a\u0085b\u009b31m", "a b 31m"},
      {"line and paragraph separators", "a\u2028b\u2029c", "a b c"},
      // "exe.gnp" shown the other way round reads as "png.exe".
      {"bidirectional override", "图片\u202Egnp.exe", "图片 gnp.exe"},
      {"bidirectional embeddings, isolates and marks",
       "\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061Cx", "           x"},
      {"zero-width and invisible characters", "有\u200B货\u200C\u200D\u2060\uFEFF\u180E",
       "有 货     "},
      {"visible neighbours of hidden ones stay", "‐‑\u2010\u2030", "‐‑‐‰"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8FromGbk(LogField(GbkFromUtf8(c.utf8))), c.expected);
  }
}

TEST(LogField, LongTextIsCutAtWholeCharacters) {
  // 100 letters and 100 double-byte characters: 300 bytes but 200 characters, which shows that the
  // limit counts characters.
  const std::string exact =
      GbkFromUtf8(std::string(kLogFieldCharacters / 2, 'a')) + GbkFromUtf8([] {
        std::string s;
        for (std::size_t i = 0; i < kLogFieldCharacters / 2; ++i) s += "货";
        return s;
      }());
  EXPECT_EQ(LogField(exact), exact) << "200 characters fit";
  const std::string longer = exact + "x";
  EXPECT_EQ(LogField(longer), exact + SysText("…"));
  // Cut after a double-byte character, never inside one.
  std::string chinese;
  for (std::size_t i = 0; i < 4 * kLogFieldCharacters; ++i) chinese += "货";
  const std::string cut = Utf8FromGbk(LogField(GbkFromUtf8(chinese)));
  // "货" takes three bytes in UTF-8, so 200 characters are the first 600 bytes.
  EXPECT_EQ(cut, chinese.substr(0, 3 * kLogFieldCharacters) + "…");
  // A four-byte character counts as one, and is never cut in two.
  std::string emoji;
  for (std::size_t i = 0; i < 2 * kLogFieldCharacters; ++i) emoji += "😷";
  EXPECT_EQ(Utf8FromGbk(LogField(GbkFromUtf8(emoji))),
            emoji.substr(0, 4 * kLogFieldCharacters) + "…");
  // Four mebibytes of input must still give a short field; the 2 is the size of the ellipsis in
  // GBK.
  EXPECT_LE(LogField(std::string(4 << 20, 'x')).size(), kLogFieldCharacters + 2);
}

}  // namespace
}  // namespace veltrane
