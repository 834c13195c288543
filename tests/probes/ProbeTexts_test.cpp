#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "json/JsonDocument.h"
#include "probes/AlertSound.h"
#include "probes/JdProbe.h"
#include "probes/PageText.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

TEST(JdItemName, CutFromTheTitle) {
  struct Case {
    const char* name;
    const char* title;
    const char* item;
  };
  const std::vector<Case> cases = {
      {"usual title", "华为Mate30【行情 报价 价格 评测】-京东", "华为Mate30"},
      {"supermarket prefix", "【京东超市】洗衣液【行情 报价 价格 评测】-京东", "洗衣液"},
      {"no 【 at all", "华为Mate30 - 京东", ""},
      {"【 only within the first 7 bytes", "ab【x】cdefgh", ""},
      {"【 starting at byte 8 counts", "abcdefg【x", "abcdefg"},
      {"empty title", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8FromGbk(JdItemNameFromTitle(SysText(c.title))), c.item);
  }
}

TEST(JdStockAnswer, UnwrapsDecodesAndRepairs) {
  // The service writes a lone backslash value as "\\"; once the escapes are
  // decoded that is quote, backslash, quote, which no JSON reader takes.
  const std::string body =
      R"(jQuery1234567({"stock":{"stockDesc":"\u6709\u8d27","ext":"\\","jdPrice":{"p":"1.00"}}}))";
  JsonDocument document;
  ASSERT_TRUE(document.Parse(JdStockAnswerAsJson(body)));
  EXPECT_EQ(document.GetText("stock.stockDesc"), SysText("有货"));
  EXPECT_EQ(document.GetText("stock.ext"), "99999");
  EXPECT_EQ(document.GetText("stock.jdPrice.p"), "1.00");
  EXPECT_EQ(JdStockAnswerAsJson(""), "") << "no answer leaves nothing to parse";
}

TEST(PageText, Utf8PagesBecomeSystemText) {
  const std::string utf8Page = "<title>有货</title>";
  const std::string gbkPage = SysText(utf8Page);
  struct Case {
    const char* name;
    std::string body;
    std::string headers;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"declared in the header", utf8Page, "Content-Type: text/html; charset=UTF-8", gbkPage},
      {"declared in a meta tag", "<meta charset=\"utf-8\">" + utf8Page, "",
       SysText("<meta charset=\"utf-8\">") + gbkPage},
      {"declared gbk", gbkPage, "Content-Type: text/html; charset=GBK", gbkPage},
      {"declared nothing", gbkPage, "Content-Type: text/html", gbkPage},
      {"charset named only in the body text", gbkPage + std::string(5000, ' ') + "charset=utf-8",
       "", gbkPage + std::string(5000, ' ') + "charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PageAsSystemText(c.body, c.headers), c.expected);
  }
}

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

TEST(AlertSound, IsTheStatedPcmWaveAndAudible) {
  const auto& wav = AlertSoundWav();
  ASSERT_EQ(wav.size(), 212012u);
  EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
  EXPECT_EQ(Le(wav, 4, 4), 212004u);
  EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Le(wav, 16, 4), 16u);
  EXPECT_EQ(Le(wav, 20, 2), 1u) << "PCM";
  EXPECT_EQ(Le(wav, 22, 2), 2u) << "channels";
  EXPECT_EQ(Le(wav, 24, 4), 44100u);
  EXPECT_EQ(Le(wav, 28, 4), 176400u);
  EXPECT_EQ(Le(wav, 32, 2), 4u);
  EXPECT_EQ(Le(wav, 34, 2), 16u);
  EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
  EXPECT_EQ(Le(wav, 40, 4), 211968u);
  // Loud enough to hear, never clipped, and silent at the very end so that
  // playback stops without a click.
  double sumSquares = 0;
  int peak = 0;
  for (std::size_t at = 44; at < wav.size(); at += 2) {
    auto sample = static_cast<std::int16_t>(Le(wav, at, 2));
    sumSquares += double(sample) * sample;
    peak = std::max(peak, std::abs(int(sample)));
  }
  double rms = std::sqrt(sumSquares / ((wav.size() - 44) / 2));
  EXPECT_GT(rms, 1500);
  EXPECT_LT(peak, 32767);
  EXPECT_EQ(static_cast<std::int16_t>(Le(wav, wav.size() - 2, 2)), 0);
}

}  // namespace
}  // namespace veltrane
