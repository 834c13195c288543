/*
 * Pins down how a log entry is written as text, as a single line and as JSON, and how it survives
 * being packed into a byte record and unpacked again. The helpers build entries with one fixed
 * time, so outputs can be compared exactly. Entries go in as system text and come out of the
 * formatter as UTF-8. Hostile names are run through all three forms, and damaged records must be
 * refused without touching the caller's entry.
 */
#include "monitor/LogFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "monitor/LogEntry.h"
#include "text/Encoding.h"
#include "text/LogField.h"

namespace veltrane {
namespace {

// 2026-03-01 12:34:56.789 UTC.
constexpr DateTime kTime{std::chrono::milliseconds(1772368496789)};

LogEntry At(LogEntry entry) {
  entry.time = kTime;
  return entry;
}

// The name goes in twice, as its own field and inside the text, so a hostile name tests both
// places. The text has one line break of its own, before the link.
LogEntry JdAlert(const std::string& name) {
  return At(ItemLogEntry(LogKind::kAlert, Shop::kJd, "100012043978", name,
                         "https://item.jd.com/100012043978.html",
                         SysText("京东：商品名：") + name +
                             SysText("\r\n购买链接：https://item.jd.com/100012043978.html")));
}

// Texts a shop (or a damaged settings file) could send, as system text:
// none of them may start a line of its own, reach a terminal as a control,
// or break the JSON.
std::vector<std::pair<const char*, std::string>> HostileNames() {
  // The literal with DEL is split because `b` would be read as another hex digit of `\x7f`. The
  // explicit lengths keep the NUL, and what follows it, in the string.
  return {
      {"line breaks", SysText("伪造\r\n12:00:00：京东：商品名：假\n再一行\r")},
      {"escape sequence", SysText("红\x1b[31m字\x07")},
      {"C1 control", SysText("前\u009B31m后")},
      {"JSON quotes", SysText("\"},{\"kind\":\"alert\"\\")},
      {"DEL and NUL", std::string("a\x7f"
                                  "b\0c",
                                  5)},
      {"bytes that are no GBK", std::string("\xff\xfe\x81", 3)},
  };
}

TEST(LogFormat, NamesAreTheOptionsValues) {
  EXPECT_EQ(LogFormatFromName("text"), LogFormat::kText);
  EXPECT_EQ(LogFormatFromName("line"), LogFormat::kLine);
  EXPECT_EQ(LogFormatFromName("json"), LogFormat::kJson);
  for (const char* bad : {"", "JSON", "lines", "text "})
    EXPECT_EQ(LogFormatFromName(bad), std::nullopt) << bad;
}

TEST(LogFormat, TextIsTheWindowsLineAndLineJoinsItsLines) {
  const LogEntry entry = JdAlert(SysText("测试商品"));
  // The time comes from TimeToText, so this test checks how the parts are joined and not how a
  // time is spelled.
  const std::string time = TimeToText(kTime);
  EXPECT_EQ(FormatLogEntry(entry, LogFormat::kText),
            time + "：京东：商品名：测试商品\n购买链接：https://item.jd.com/100012043978.html\n");
  EXPECT_EQ(FormatLogEntry(entry, LogFormat::kLine),
            time + "：京东：商品名：测试商品 | 购买链接：https://item.jd.com/100012043978.html\n");
}

TEST(LogFormat, JsonHoldsEveryPartOfTheEntry) {
  const auto object =
      nlohmann::json::parse(FormatLogEntry(JdAlert(SysText("测试商品")), LogFormat::kJson));
  // The last three digits of the millisecond count, 789, become the fraction of the second.
  EXPECT_EQ(object["time"], "2026-03-01T12:34:56.789Z");
  EXPECT_EQ(object["kind"], "alert");
  EXPECT_EQ(object["shop"], "jd");
  EXPECT_EQ(object["id"], "100012043978");
  EXPECT_EQ(object["name"], "测试商品");
  EXPECT_EQ(object["link"], "https://item.jd.com/100012043978.html");
  EXPECT_EQ(object["text"],
            "京东：商品名：测试商品\n购买链接：https://item.jd.com/100012043978.html");

  // The parsed note is const, and indexing a const object needs the key to exist, so the four keys
  // must be present with null and not left out.
  const auto note = nlohmann::json::parse(
      FormatLogEntry(At(NoteLogEntry(LogKind::kNote, SysText("演示模式"))), LogFormat::kJson));
  EXPECT_EQ(note["kind"], "note");
  for (const char* absent : {"shop", "id", "name", "link"})
    EXPECT_TRUE(note[absent].is_null()) << absent;
}

// The line and JSON forms hold whatever the texts are; the text form keeps
// the entry's own line breaks, so it relies on the probes' fitting of shop
// texts (LogField) as the window does.
TEST(LogFormat, NoShopTextForgesALineOrBreaksTheJson) {
  for (const auto& [what, name] : HostileNames()) {
    const LogEntry entry = JdAlert(name);
    // Only the text form gets the name already passed through LogField; the other two take it raw.
    // The counts include the closing line feed, so text has 2: one before the link and one at the
    // end.
    for (auto [format, made, lines] :
         {std::tuple{LogFormat::kText, JdAlert(LogField(name)), 2},
          std::tuple{LogFormat::kLine, entry, 1}, std::tuple{LogFormat::kJson, entry, 1}}) {
      const std::string out = FormatLogEntry(made, format);
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), lines) << what << ": " << out;
      EXPECT_EQ(out.back(), '\n') << what;
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7F) << what << " at " << i;
        // In UTF-8 the C1 controls U+0080 to U+009F are C2 followed by 80 to 9F. The pair has to
        // be tested, as those second bytes also occur inside ordinary Chinese characters.
        EXPECT_FALSE(byte == 0xC2 && i + 1 < out.size() &&
                     static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
                     static_cast<unsigned char>(out[i + 1]) <= 0x9F)
            << what << ": a C1 control at " << i;
      }
    }
    // The parser refuses invalid UTF-8 and raw controls in strings.
    const auto object =
        nlohmann::json::parse(FormatLogEntry(entry, LogFormat::kJson), nullptr, false);
    // With exceptions turned off, a failed parse gives a discarded value, so the assert can name
    // the failing case and stop before the object is indexed.
    ASSERT_FALSE(object.is_discarded()) << what;
    // The seven keys are time, kind, shop, id, name, link and text; a name that broke out of its
    // string could change the count.
    EXPECT_EQ(object.size(), 7u) << what;
    EXPECT_EQ(object["kind"], "alert") << what;
    EXPECT_EQ(object["text"].get<std::string>().find('\r'), std::string::npos) << what;
  }
}

TEST(LogFormat, TheBoardIsATableOrOneObject) {
  // The second line holds a CR LF: both table forms turn it into one space so the row stays whole,
  // while JSON keeps it as an escaped line feed, which adds no raw one to the count.
  const std::vector<std::string> lines = {SysText("商店 商品"), SysText("京东 1\r\n伪造")};
  EXPECT_EQ(FormatBoardTable(lines, kTime, LogFormat::kText), "商店 商品\n京东 1 伪造\n");
  EXPECT_EQ(FormatBoardTable(lines, kTime, LogFormat::kLine), "商店 商品\n京东 1 伪造\n");
  const std::string json = FormatBoardTable(lines, kTime, LogFormat::kJson);
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 1);
  const auto object = nlohmann::json::parse(json);
  EXPECT_EQ(object["kind"], "board");
  EXPECT_EQ(object["text"], "商店 商品\n京东 1\n伪造");
}

TEST(LogEntry, PackedEntriesComeBackWhole) {
  // The cases cover an empty text, a note with a shop but no item, and an id with a NUL inside.
  // That id is split in two literals because `\02` would be read as one octal escape.
  const std::vector<LogEntry> entries = {
      JdAlert(SysText("测试商品")),
      At(NoteLogEntry(LogKind::kPass, "")),
      At(ItemLogEntry(LogKind::kItemFailed, Shop::kTmall,
                      std::string("1\0"
                                  "2",
                                  3),
                      "", "", SysText("天猫商品 1：商品页面不存在"))),
      At(NoteLogEntry(LogKind::kService, SysText("京东库存服务已恢复"), Shop::kJd)),
  };
  for (const LogEntry& entry : entries) {
    LogEntry back;
    ASSERT_TRUE(UnpackLogEntry(PackLogEntry(entry), back)) << entry.text;
    EXPECT_EQ(back.time, entry.time);
    EXPECT_EQ(back.kind, entry.kind);
    EXPECT_EQ(back.shop, entry.shop);
    EXPECT_EQ(back.id, entry.id);
    EXPECT_EQ(back.name, entry.name);
    EXPECT_EQ(back.link, entry.link);
    EXPECT_EQ(back.text, entry.text);
  }
}

TEST(LogEntry, ARecordNoPackingMadeIsRefused) {
  const std::string good = PackLogEntry(JdAlert("x"));
  std::string badKind = good;
  // Byte 8 holds the kind and byte 9 the shop, so each change spoils one value and leaves the
  // record's length as it was.
  badKind[8] = 99;
  std::string badShop = good;
  badShop[9] = 7;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 1)},
      {"trailing bytes", good + "x"},
      {"unknown kind", badKind},
      {"unknown shop", badShop},
      {"plain text", SysText("12:00:00：一行字")},
  };
  for (const auto& [what, record] : cases) {
    // The entry starts with a known text to show that a refused record leaves it in place.
    LogEntry entry = NoteLogEntry(LogKind::kNote, "kept");
    EXPECT_FALSE(UnpackLogEntry(record, entry)) << what;
    EXPECT_EQ(entry.text, "kept") << what;
  }
}

}  // namespace
}  // namespace veltrane
