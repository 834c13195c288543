/*
 * Pins down how JSON text becomes a JsonDocument, checking the result flag, error code, error
 * position and the values read back through paths. One table of cases is run twice, once as GBK
 * bytes through Parse and once as UTF-16LE bytes through ParseW, so a new row has to hold for both
 * forms. The remaining tests cover what a table row cannot express, such as parsing into a node at
 * a path, reusing a document, loading absent input and unescaping within one buffer. Each test
 * builds its own documents, so they can run in any order.
 */
#include "json/JsonParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/JsonDocument.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// Appends one zero UTF-16 unit, which is two zero bytes, to make a terminated wide string. `ab`
// becomes the six bytes 61 00 62 00 00 00.
std::string Wide(std::u16string_view text) {
  std::string bytes = Utf16LeBytes(text);
  bytes.append(2, '\0');
  return bytes;
}

struct ParseCase {
  const char* name;
  std::string text;  // UTF-8 in the source, parsed as GBK
  int mode;
  int code;
  // Compared just for rows that fail, so the 0 in accepted rows is a filler. In `{"a":1,,"b":2}`
  // the second comma is unit 7.
  int position;
  std::string path;      // UTF-8
  // Failing rows need an empty string here, because the path is read after a failure too.
  std::string expected;  // GetText of the path, UTF-8
};

// One row per rule of the parser: what it accepts, what it rejects with which
// code, and where. Positions are 0-based code units; kParseUnclosedContainer
// reports N + 1.
const std::vector<ParseCase>& Cases() {
  static const std::vector<ParseCase> cases = {
      {"plain object", R"({"a":1})", 1, kParseOk, 0, "a", "1"},
      {"empty text is an empty object", "", 1, kParseOk, 0, "a", ""},
      {"white space only", " \r\n\t ", 1, kParseOk, 0, "a", ""},
      {"same key twice keeps the later value", R"({"a":1,"b":2,"a":3})", 1, kParseOk, 0, "a", "3"},
      {"empty array places add nothing", "[1,,2,]", 1, kParseOk, 0, "[1]", "2"},
      {"comma right after [", "[,1]", 1, kParseOk, 0, "[0]", "1"},
      {"comma before } is accepted", R"({"a":1,})", 1, kParseOk, 0, "a", "1"},
      {"comma right after { fails", R"({,"a":1})", 1, kParseBadToken, 1, "a", ""},
      {"two commas in an object fail", R"({"a":1,,"b":2})", 1, kParseBadToken, 7, "a", ""},
      {"member after a nested container without comma", R"({"a":{}"b":1})", 1, kParseOk, 0, "b",
       "1"},
      {"two containers in an array without comma", "[{}{}]", 1, kParseBadStructure, 3, "", ""},
      {"unquoted key", "{abc:1}", 1, kParseOk, 0, "abc", "1"},
      {"unquoted key with spaces around", "{ abc : 1 }", 1, kParseOk, 0, "abc", "1"},
      {"single-quoted key and string", "{'a':'x y'}", 1, kParseOk, 0, "a", "x y"},
      {"apostrophe inside a double-quoted key", R"({"it's":1})", 1, kParseOk, 0, "it's", "1"},
      {"escaped quote inside an element", R"(["a\"b"])", 1, kParseOk, 0, "[0]", "a\"b"},
      {"escaped n is CR LF", R"(["a\nb"])", 1, kParseOk, 0, "[0]", "a\r\nb"},
      {"escaped n after CR stays LF", R"(["a\r\nb"])", 1, kParseOk, 0, "[0]", "a\r\nb"},
      {"escaped n first in a key is LF", R"({"\n":1})", 1, kParseOk, 0, "\n", "1"},
      {"top-level integer", "42", 1, kParseOk, 0, "", "42"},
      {"top-level string", R"("abc")", 1, kParseOk, 0, "", "abc"},
      {"top-level string holding braces", R"("{}")", 1, kParseOk, 0, "", "{}"},
      {"brackets inside a top-level string open containers", R"("{[1]}")", 1, kParseBadStructure, 2,
       "", ""},
      {"top-level string after a space is no token", R"( "abc")", 1, kParseBadToken, 1, "", ""},
      {"trailing zeros stay in the text form", "[1.50]", 1, kParseOk, 0, "[0]", "1.50"},
      {"exponent", "[1e5]", 1, kParseOk, 0, "[0]", "1e5"},
      {"lone minus reads as integer", "-", 1, kParseOk, 0, "", "-"},
      {"integer beyond 64 bits keeps its text", "[99999999999999999999]", 1, kParseOk, 0, "[0]",
       "99999999999999999999"},
      {"literals", R"({"a":true,"b":false,"c":null})", 1, kParseOk, 0, "b", "false"},
      {"null reads as empty text", R"({"a":true,"b":false,"c":null})", 1, kParseOk, 0, "c", ""},
      {"callback wrapper fails in mode 1", R"(cb({"a":1});)", 1, kParseBadToken, 0, "a", ""},
      {"callback wrapper is skipped in mode 3", R"(cb({"a":1});)", 3, kParseOk, 0, "a", "1"},
      {"jsonp with spaces in mode 2", "jQuery123( {\"a\":[1,2]} )", 2, kParseOk, 0, "a[1]", "2"},
      {"two top-level objects fill one root", R"({"a":1}{"b":2})", 1, kParseOk, 0, "b", "2"},
      {"text after a closed container", "[1] x", 1, kParseBadToken, 4, "", ""},
      {"unclosed object", R"({"a":1)", 1, kParseUnclosedContainer, 7, "a", ""},
      {"unclosed array", "[[1]", 1, kParseUnclosedContainer, 5, "", ""},
      {"text ends inside a quoted value", R"({"a":"x)", 1, kParseUnclosedQuote, 5, "a", ""},
      {"text ends inside a quoted element", R"(["x)", 1, kParseUnclosedQuote, 1, "", ""},
      {"text ends inside a quoted key: a key without value", R"({"ab)", 1, kParseBadToken, 2, "",
       ""},
      {"text ends inside a later quoted key", R"({"a":1,"bc)", 1, kParseBadToken, 8, "", ""},
      {"text ends inside a quoted key with an escape", R"({"a\)", 1, kParseBadToken, 2, "", ""},
      {"text ends right after a key's opening quote", R"({")", 1, kParseUnclosedQuote, 2, "", ""},
      {"member without value before }", R"({"a":})", 1, kParseBadToken, 2, "a", ""},
      {"key without colon before ,", R"({"a","b":1})", 1, kParseBadToken, 2, "b", ""},
      {"characters after a closed key", R"({"a" 1})", 1, kParseBadStructure, 5, "", ""},
      {"container where a key belongs", R"({"a"{}})", 1, kParseBadStructure, 4, "", ""},
      {"empty key before colon", R"({"":1})", 1, kParseBadStructure, 3, "", ""},
      {"colon without key", "{:1}", 1, kParseBadStructure, 1, "", ""},
      {"quote inside an unquoted key", "{ab\"c\":1}", 1, kParseBadStructure, 3, "", ""},
      {"bad literal", "[tru]", 1, kParseBadToken, 1, "", ""},
      {"container after value characters", "[1{}]", 1, kParseBadToken, 2, "", ""},
      {"string followed by other characters", R"(["a"x])", 1, kParseBadToken, 1, "", ""},
      {"closing quote differs", R"(["a'])", 1, kParseUnclosedQuote, 1, "", ""},
      {"skipped white space inside a token is not counted", "[1 2]", 1, kParseOk, 0, "[0]", "1 "},
      {"nested path", R"({"a":{"b":[{"c":"d"}]}})", 1, kParseOk, 0, "a.b[0].c", "d"},
      {"u escape decoded in mode 1", R"(["\u0041\u4e2d"])", 1, kParseOk, 0, "[0]", "A中"},
      {"u escape kept in mode 0", R"(["\u0041"])", 0, kParseOk, 0, "[0]", "\\u0041"},
      {"u0000 disappears", R"(["a\u0000b"])", 1, kParseOk, 0, "[0]", "ab"},
      {"u escape without four hex digits stays", R"(["\u12G4"])", 1, kParseOk, 0, "[0]", "\\u12G4"},
      {"a u escape spans six units, even the closing quote", R"(["\u12"])", 1, kParseUnclosedQuote,
       1, "", ""},
      {"u escape cut short by the text end stays", R"("\u12")", 1, kParseOk, 0, "", "\\u12"},
      {"unknown escape stays", R"(["\q"])", 1, kParseOk, 0, "[0]", "\\q"},
      {"escaped slash", R"(["a\/b"])", 1, kParseOk, 0, "[0]", "a/b"},
      {"GBK text and key", R"({"名称":"有货"})", 1, kParseOk, 0, "名称", "有货"},
      {"JD stock answer", R"({"stock":{"stockDesc":"<b>有货</b>","jdPrice":{"p":"59.90"}}})", 1,
       kParseOk, 0, "stock.jdPrice.p", "59.90"},
      {"control-only token", "[\x01]", 1, kParseBadToken, 1, "", ""},
      {"close of the wrong kind in an array", "[1}", 1, kParseBadToken, 1, "", ""},
  };
  return cases;
}

TEST(JsonParser, TextFormRows) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    JsonDocument doc;
    // No row expects position 99, so a failing parse that does not write its position is caught.
    int code = 99, position = 99;
    bool ok = doc.Parse(GbkFromUtf8(c.text), c.mode, &code, &position);
    EXPECT_EQ(ok, c.code == kParseOk);
    EXPECT_EQ(code, c.code);
    if (c.code != kParseOk) {
      // The failing rows are all ASCII, so byte offsets and UTF-16 offsets are the same number and
      // one column serves both tests.
      EXPECT_EQ(position, c.position);
    }
    EXPECT_EQ(Utf8FromGbk(doc.GetText(GbkFromUtf8(c.path))), c.expected);
    if (c.code != kParseOk) {
      EXPECT_EQ(doc.GetCount(), 0) << "a failed parse leaves the root empty";
    }
  }
}

// The wide form parses the same text to the same result.
TEST(JsonParser, WideFormRowsMatchTextForm) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    JsonDocument doc;
    int code = 99, position = 99;
    // Wide adds a terminator, and the rows require that it is not counted: `{"a":1` has six units
    // and must report 7 here just as in the text form.
    doc.ParseW(Wide(Utf16FromUtf8(c.text)), c.mode, &code, &position);
    EXPECT_EQ(code, c.code);
    if (c.code != kParseOk) {
      EXPECT_EQ(position, c.position);
    }
    // GetTextW returns its text with a terminator, which comes through both conversions as a
    // trailing zero character. The expected side gets one as well, built by count because a "\0"
    // literal would turn into an empty string. A missing path yields the terminator alone.
    EXPECT_EQ(
        Utf8FromUtf16(Utf16FromLeBytes(doc.GetTextW(Wide(Utf16FromUtf8(c.path))))) + std::string(),
        c.expected + std::string(1, '\0'));
  }
}

TEST(JsonParser, EmptyByteArrayAndMissingTarget) {
  JsonDocument doc;
  // Position starts at 7 so that the 0 expected below must have been written by the call.
  int code = 0, position = 7;
  EXPECT_FALSE(doc.ParseW("", 1, &code, &position));
  EXPECT_EQ(code, kParseNoTarget);
  EXPECT_EQ(position, 0);
  // A null target gives the same code as absent input, even though the text itself is valid.
  EXPECT_EQ(JsonParser::Parse(nullptr, u"{}", 2, 1).code, kParseNoTarget);
  // A lone terminator is an empty text, which parses.
  EXPECT_TRUE(doc.ParseW(std::string(2, '\0'), 1, &code, &position));
  // Type 6 is an object, so an empty text gives the document a root, where an unparsed document
  // reports -1.
  EXPECT_EQ(doc.GetType(), 6);
}

// Parsing into a node at a path: an empty byte array is no text at all and
// leaves the node as it was, while an empty text (or a lone terminator)
// parses into it like any other text.
TEST(JsonParser, ParseAtEmptyInput) {
  struct Case {
    const char* name;
    bool wide;
    std::string json;
    bool result;
    // The node `a` as JSON afterwards; it equals the starting `{"k":1}` when the call left the
    // node alone.
    std::string after;
  };
  const std::vector<Case> cases = {
      {"wide: empty byte array", true, "", false, R"({"k":1})"},
      {"wide: lone terminator", true, std::string(2, '\0'), true, "{}"},
      {"wide: a text", true, Wide(u"[1]"), true, "[1]"},
      {"text: empty text", false, "", true, "{}"},
      {"text: a text", false, "[1]", true, "[1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsonDocument doc;
    // Each row needs a fresh document, because a successful parse replaces the content of `a`.
    ASSERT_TRUE(doc.Parse(R"({"a":{"k":1}})"));
    bool ok = c.wide ? doc.ParseAtW(Wide(u"a"), c.json) : doc.ParseAt("a", c.json);
    EXPECT_EQ(ok, c.result);
    EXPECT_EQ(doc.ToJson("a"), c.after);
  }
}

// The later value goes into the slot the key took first, so `a` stays at index 0 ahead of `b` and
// the count stays 2. An index step on an object picks a member by position, which is how `[0].x`
// reaches the nested 3.
TEST(JsonParser, DuplicateKeyKeepsFirstPosition) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"a":1,"b":2,"a":{"x":3}})"));
  EXPECT_EQ(doc.GetCount(), 2);
  EXPECT_EQ(doc.GetKey("[0]"), "a");
  EXPECT_EQ(doc.GetText("[0].x"), "3");
  EXPECT_EQ(doc.ToJson(), R"({"a":{"x":3},"b":2})");
}

TEST(JsonParser, NumbersAndTypes) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("[1.50, 42, -7, 1e3, +5, 5-, .5, 12345678901234567890]"));
  struct Row {
    const char* path;
    int type;
    double number;
    int64_t integer;
  };
  // A dot, an exponent or a trailing minus gives type 1; digits with an optional leading sign give
  // type 2. Reading type 1 as an integer drops the fraction, so .5 reads 0. The last row does not
  // fit 64 bits and stops at INT64_MAX, and its double is that limit too, not the 1.2e19 of the
  // text.
  const std::vector<Row> rows = {
      {"[0]", 1, 1.5, 1}, {"[1]", 2, 42, 42},
      {"[2]", 2, -7, -7}, {"[3]", 1, 1000, 1000},
      {"[4]", 2, 5, 5},   {"[5]", 1, 5, 5},
      {"[6]", 1, 0.5, 0}, {"[7]", 2, 9223372036854775807.0, INT64_MAX},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(doc.GetType(r.path), r.type);
    EXPECT_DOUBLE_EQ(doc.GetDouble(r.path), r.number);
    EXPECT_EQ(doc.GetInt64(r.path), r.integer);
  }
}

TEST(JsonParser, ReparseClearsTheRootAndFailureLeavesItEmpty) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"a":1})"));
  ASSERT_TRUE(doc.Parse(R"({"b":2})"));
  EXPECT_FALSE(doc.Exists("a"));
  EXPECT_EQ(doc.GetText("b"), "2");
  // The text ends with two containers open. Neither the old `b` nor the partly read `c` survives,
  // yet the root is still an object.
  EXPECT_FALSE(doc.Parse(R"({"c":[1,2)"));
  EXPECT_EQ(doc.GetCount(), 0);
  EXPECT_EQ(doc.GetType(), 6);
}

TEST(JsonParser, ParseAtAndLoad) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"a":{"keep":1}})"));
  EXPECT_TRUE(doc.ParseAt("a.b", "[1,2,3]"));
  EXPECT_EQ(doc.GetCount("a.b"), 3);
  EXPECT_EQ(doc.GetText("a.keep"), "1");
  // A failed parse does not take back the node made for the path: `a.c` remains, as an array
  // because the text opened one.
  EXPECT_FALSE(doc.ParseAt("a.c", "[1,"));
  EXPECT_EQ(doc.GetType("a.c"), 5);
  EXPECT_TRUE(doc.ParseAt("a.d", "7"));
  EXPECT_EQ(doc.GetType("a.d"), 2);

  int code = 1, position = 1;
  // Absent input counts as success here and resets the root to an empty object, whereas ParseW
  // rejects an empty byte array.
  EXPECT_TRUE(doc.Load(std::nullopt, 1, &code, &position));
  EXPECT_EQ(code, kParseOk);
  EXPECT_EQ(doc.GetType(), 6);
  EXPECT_EQ(doc.GetCount(), 0);
  // The text ends where the value of `x` is due, so the missing value is reported rather than the
  // unclosed brace.
  EXPECT_FALSE(doc.Load(std::string_view("{\"x\":"), 1, &code, &position));
  EXPECT_EQ(code, kParseBadToken);
  EXPECT_TRUE(doc.LoadW(Wide(u"{\"x\":\"\u6709\"}"), 1, &code, &position));
  EXPECT_EQ(Utf8FromGbk(doc.GetText("x")), "有");
}

TEST(JsonParser, WideInputMayHoldAnyUnits) {
  // Lone surrogates and odd trailing bytes give a defined result.
  std::u16string text = u"[\"a";
  text.push_back(static_cast<char16_t>(0xD800));
  text += u"b\",\"";
  text.push_back(static_cast<char16_t>(0xDFFF));
  text += u"\"]";
  JsonDocument doc;
  std::string bytes = Utf16LeBytes(text);
  // Makes the byte count odd. The half unit must be dropped, or it would count as text after the
  // closed array.
  bytes.push_back('\x7F');
  ASSERT_TRUE(doc.ParseW(bytes));
  EXPECT_EQ(doc.GetCount(), 2);
  // A lone surrogate has no GBK form, so the narrow getter shows a question mark in its place.
  EXPECT_EQ(doc.GetText("[0]"), "a?b");
  std::u16string back = Utf16FromLeBytes(doc.GetTextW(Wide(u"[1]")));
  // The wide getter keeps the surrogate unchanged; the second unit is the terminator.
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], 0xDFFF);
  // A NUL unit inside the text counts as white space between tokens.
  std::u16string withNul = u"[1,";
  // Pushed separately because appending a literal stops at its first zero unit.
  withNul.push_back(0);
  withNul += u"2]";
  ASSERT_TRUE(doc.ParseW(Utf16LeBytes(withNul)));
  EXPECT_EQ(doc.GetText("[1]"), "2");
}

TEST(JsonParser, UnescapeInPlace) {
  std::u16string text = u"a\\nb\\\\n\\u0000c";
  size_t n = JsonParser::Unescape(text.data(), text.size(), text.data(), true);
  EXPECT_EQ(std::u16string(text.data(), n), u"a\r\nb\\nc");
  // The units freed by the shrinking must be zero, so no stale text is left behind the result.
  for (size_t k = n; k < text.size(); ++k) EXPECT_EQ(text[k], 0);
}

}  // namespace
}  // namespace veltrane
