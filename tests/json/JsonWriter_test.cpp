/*
 * Checks the JSON text that JsonDocument writes, for parsed input and for values put in by
 * setters. The table sends each case through both outputs, ToJson with GBK text and ToJsonW with
 * UTF-16 little-endian bytes, and holds them to one expected text. The other tests cover numbers
 * that have no source token, empty strings and long output.
 */
#include "json/JsonWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/JsonDocument.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

TEST(JsonWriter, Rows) {
  struct Case {
    const char* name;
    std::string input;  // parsed first (UTF-8, given as GBK)
    std::string path;
    // Breaks lines around object members only; arrays stay on one line but still add a level. In
    // {"a":[{"b":1}]} the member b stands inside object, array and object, hence three tabs.
    bool pretty;
    // When off, a quote inside a string is written bare, so the output need not parse again. When
    // on, a slash gets a backslash and a line feed is written as \r\n.
    bool escape;
    std::string expected;  // UTF-8
  };
  const std::vector<Case> cases = {
      {"compact object", R"({ "a" : 1 , "b" : [ 1 , 2 ] })", "", false, true,
       R"({"a":1,"b":[1,2]})"},
      {"pretty object", R"({"a":1,"b":[1,2]})", "", true, true,
       "{\r\n\t\"a\":1,\r\n\t\"b\":[1,2]\r\n}"},
      {"pretty nested object counts array depth", R"({"a":[{"b":1}]})", "", true, true,
       "{\r\n\t\"a\":[{\r\n\t\t\t\"b\":1\r\n\t\t}]\r\n}"},
      {"pretty empty object", "{}", "", true, true, "{\r\n}"},
      {"empty containers", R"({"a":{},"b":[]})", "", false, true, R"({"a":{},"b":[]})"},
      {"parsed numbers keep their token", "[1.50,1e5,-0,+5]", "", false, true, "[1.50,1e5,-0,+5]"},
      {"literals", "[true,false,null]", "", false, true, "[true,false,null]"},
      {"escapes", R"(["a/b\\c\"d\b\t\n\r\f"])", "", false, true, R"(["a\/b\\c\"d\b\t\r\n\r\f"])"},
      {"without escaping", R"(["a/b\"c"])", "", false, false, "[\"a/b\"c\"]"},
      {"keys are escaped too", R"({"a/b":1})", "", false, true, R"({"a\/b":1})"},
      {"other controls and Chinese pass unchanged", "[\"\x01中\"]", "", false, true,
       "[\"\x01中\"]"},
      {"member at a path", R"({"a":{"b":[1,{"c":"x"}]}})", "a.b[1]", false, true, R"({"c":"x"})"},
      {"scalar at a path", R"({"a":"x"})", "a", false, true, R"("x")"},
      {"missing path gives empty text", R"({"a":1})", "b", false, true, ""},
      {"empty string", R"([""])", "", false, true, R"([""])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(GbkFromUtf8(c.input)));
    EXPECT_EQ(Utf8FromGbk(doc.ToJson(GbkFromUtf8(c.path), c.pretty, c.escape)), c.expected);
    // ToJsonW ends its text with a NUL unit, so a missing path gives a single NUL here and an
    // empty string from ToJson.
    std::string wide = doc.ToJsonW(Utf16LeBytes(Utf16FromUtf8(c.path)), c.pretty, c.escape, 16);
    EXPECT_EQ(Utf16FromLeBytes(wide), Utf16FromUtf8(c.expected) + u'\0');
  }
}

TEST(JsonWriter, SetterNumbersUseTheirFormattedText) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{}"));
  ASSERT_TRUE(doc.SetDouble("tenth", 0.1));
  // Written with 13 digits, fewer than a double holds, so reading the text back does not give
  // exactly 1.0 / 3.
  ASSERT_TRUE(doc.SetDouble("third", 1.0 / 3));
  ASSERT_TRUE(doc.SetDouble("big", 1e20));
  // Its size is 2^53 + 1, which a double cannot hold; a detour through one would change the last
  // digit.
  ASSERT_TRUE(doc.SetInt64("i", -9007199254740993LL));
  ASSERT_TRUE(doc.SetInt("j", 7));
  ASSERT_TRUE(doc.SetBool("t", true));
  ASSERT_TRUE(doc.SetNull("n"));
  ASSERT_TRUE(doc.SetText("s", "x"));
  EXPECT_EQ(doc.ToJson(), R"({"tenth":0.1,"third":0.3333333333333,"big":1e+20,)"
                          R"("i":-9007199254740993,"j":7,"t":true,"n":null,"s":"x"})");
  // A cleared number has no text form and writes as 0.
  doc.Clear("tenth");
  // Clear leaves the member and its number type in place and takes away only the value.
  EXPECT_EQ(doc.GetType("tenth"), 1);
  EXPECT_EQ(doc.GetText("tenth"), "");
  EXPECT_EQ(doc.ToJson("tenth"), "0");
}

// Empty texts (a string set to "", a string element never given a text)
// write as "" without handing the writer a null pointer to copy from, which
// fuzzing caught under UBSan.
TEST(JsonWriter, EmptyTextsWriteAsEmptyStrings) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{}"));
  ASSERT_TRUE(doc.SetText("s", ""));
  (void)doc.GetNode("a[0]");
  (void)doc.AppendElement("a", kJsonString);
  // The null shows that GetNode created the missing array a and its first element; AppendElement
  // then added a string without text.
  EXPECT_EQ(doc.ToJson(), R"({"s":"","a":[null,""]})");
  EXPECT_EQ(doc.ToJson("s", true, false), R"("")");
}

TEST(JsonWriter, LongOutputGrowsTheBuffer) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("[]"));
  std::string expected = "[";
  for (int k = 0; k < 2000; ++k) {
    // An empty path means the node itself: the first call appends to the document's array, the
    // second sets the text of the new element.
    doc.AppendElement("", kJsonString).SetText("", "value" + std::to_string(k));
    expected += (k ? ",\"" : "\"") + std::string("value") + std::to_string(k) + "\"";
  }
  expected += "]";
  // The text is 22891 bytes long. Passing 1 as the last argument must give the same output as the
  // default.
  EXPECT_EQ(doc.ToJson("", false, true, 1), expected);
  EXPECT_EQ(doc.ToJson(), expected);
}

}  // namespace
}  // namespace veltrane
