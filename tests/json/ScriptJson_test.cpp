/*
 * Checks ScriptJson, which keeps one JSON value in a script engine and reaches its members by path
 * text. A typical test fills an object with Parse, or starts from the "{}" of a new one, reads or
 * writes through paths, then compares ToText with the JSON expected. Failures show only in return
 * values ("", 0, -1, -2 or false), so the tables pin which one each call gives. Chinese texts go
 * through SysText first, because the class takes and returns bytes in that encoding. Tests that
 * pass in script code look for a global named pwned afterwards: as long as its typeof is
 * "undefined", the code did not run.
 */
#include "json/ScriptJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/WorkerStack.h"
#include "text/Encoding.h"
#include "text/ScriptEngine.h"
#include "text/TextHelpers.h"

namespace veltrane {
namespace {

// The data object of a Tmall mobile item page as the probe cuts it out:
// several lines, Chinese texts, the three members the probe reads, and the
// kind of neighbours real pages have around them.
std::string ItemData(const std::string& startTime, const std::string& quantity) {
  // Both arguments are pasted in as raw JSON tokens, so 12 becomes a number and "5" with its
  // quotes a string. An empty argument leaves the whole member out.
  std::string data = "{\r\n  \"item\": {\r\n    \"itemId\": \"553350127780\",\r\n";
  data += "    \"title\": \"天猫超市 农夫山泉 饮用天然水 550ml*24瓶 整箱\",\r\n";
  data += "    \"images\": [\"//img.alicdn.com/a.jpg\", \"//img.alicdn.com/b.jpg\"],\r\n";
  data += "    \"tip\": \"</script><script>alert('x')</script>\"\r\n  },\r\n\r\n";
  data += "  \"trade\": {\r\n    \"buyEnable\": \"true\"";
  // The comma comes before startTime because it would be the last member of its object, while
  // quantity carries its comma behind it because price follows. Either member can then be left out
  // and the text stays valid JSON.
  if (!startTime.empty()) data += ",\r\n    \"startTime\": " + startTime;
  data += "\r\n  },\r\n  \"skuCore\": {\r\n    \"sku2info\": {\r\n      \"0\": {\r\n";
  if (!quantity.empty()) data += "        \"quantity\": " + quantity + ",\r\n";
  data += "        \"price\": {\"priceText\": \"45.90\", \"priceTitle\": \"价格\"}\r\n      },\r\n";
  data += "      \"3891029447811\": {\"quantity\": 0, \"price\": {\"priceText\": \"46.90\"}}\r\n";
  // The doubled backslash puts the JSON escape itself into the text, so the engine has to decode
  // it. The probe test expects the finished character in delivery.postage.
  data +=
      "    }\r\n  },\r\n  \"delivery\": {\"from\": \"浙江杭州\", \"to\": \"北京\", "
      "\"postage\": \"快递: 0.00 \\u5143\"}\r\n}";
  return SysText(data);
}

// Text of ToText of GetObject(path), the way the probe reads a member.
std::string ObjectText(const ScriptJson& json, const std::string& path) {
  // ToText gives JSON, not plain text: a string member keeps its quotes, a null member reads
  // "null" and a missing one reads "". GetText would drop the quotes and give "" for both null and
  // missing.
  ScriptJson member = json.GetObject(path);
  return member.ToText();
}

TEST(ScriptJson, ReadsWhatTheTmallProbeNeeds) {
  struct Case {
    const char* name;
    std::string startTime;
    std::string quantity;
    std::string startText;
    std::string quantityText;
  };
  // A start time of "0" is still a non-empty argument, so the member is written and must read back
  // as "0". Only the empty string stands for a member that is not there.
  const std::vector<Case> cases = {
      {"scheduled sale", "1580740000000", "12", "1580740000000", "12"},
      {"no start time", "", "6", "", "6"},
      {"quantity as text", "0", "\"5\"", "0", "\"5\""},
      {"no quantity", "1580739748000", "", "1580739748000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The page around the data, cut as the probe cuts it.
    std::string page = SysText("<html><script>\r\nvar _DATA_Mdskip =  ") +
                       ItemData(c.startTime, c.quantity) + "\r\n\r\n</script> \r\n</html>";
    // The end mark includes a trailing space. The "</script>" texts inside item.tip are followed
    // by "<" or a quote, so they do not match and the cut runs on to the tag that closes the
    // page's script. Without the space the data could end in the middle of item.tip.
    std::string data = TextBetween(page, "_DATA_Mdskip =", "</script> ");
    TrimSpacesInPlace(data);

    ScriptJson json;
    EXPECT_TRUE(json.Parse(data));
    EXPECT_EQ(json.GetText("item.title"), SysText("天猫超市 农夫山泉 饮用天然水 550ml*24瓶 整箱"));
    EXPECT_EQ(ObjectText(json, "trade.startTime"), c.startText);
    // A name that begins with a digit cannot follow a dot in script, so this path has to use a
    // quoted name in brackets.
    EXPECT_EQ(ObjectText(json, "skuCore.sku2info['0'].quantity"), c.quantityText);
    EXPECT_EQ(json.GetText("item.tip"), "</script><script>alert('x')</script>");
    EXPECT_EQ(json.GetText("delivery.postage"), SysText("快递: 0.00 元"));
  }
}

TEST(ScriptJson, ReadsMembersByPath) {
  ScriptJson json;
  ASSERT_TRUE(json.Parse(SysText(
      "{\"item\":{\"title\":\"手机\",\"n\":42,\"half\":0.5,\"big\":1580739748000},"
      "\"list\":[1,2,3],\"flag\":true,\"none\":null,\"s\":\"12\",\"商品\":{\"名\":\"水\"}}")));
  struct Case {
    const char* name;
    std::string path;
    std::string text;
    int type;
    double number;
    bool has;
  };
  // Types read 0 for null or missing, 1 boolean, 2 number, 4 object, 5 array and 6 string; -1
  // means the path could not be evaluated, as below a missing member. GetNumber converts numeric
  // text, so "12" gives 12, and falls back to 0. GetText converts as script does, hence "1,2,3"
  // for an array. The quoted-names path starts with a bracket, which GetText accepts but the other
  // three calls do not.
  const std::vector<Case> cases = {
      {"string", "item.title", SysText("手机"), 6, 0, true},
      {"integer", "item.n", "42", 2, 42, true},
      {"fraction", "item.half", "0.5", 2, 0.5, true},
      {"milliseconds", "item.big", "1580739748000", 2, 1580739748000.0, true},
      {"numeric text", "s", "12", 6, 12, true},
      {"object", "item", "[object Object]", 4, 0, true},
      {"array", "list", "1,2,3", 5, 0, true},
      {"element", "list[1]", "2", 2, 2, true},
      {"boolean", "flag", "true", 1, 1, true},
      {"null member", "none", "", 0, 0, false},
      {"missing member", "item.color", "", 0, 0, false},
      {"below a missing member", "missing.title", "", -1, 0, false},
      {"below null", "none.x", "", -1, 0, false},
      {"chinese names", SysText("商品.名"), SysText("水"), 6, 0, true},
      {"quoted names", "['item'][\"title\"]", SysText("手机"), -1, 0, false},
      {"empty path", "", "", 4, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json.GetText(c.path), c.text);
    EXPECT_EQ(json.GetType(c.path), c.type);
    EXPECT_EQ(json.GetNumber(c.path), c.number);
    EXPECT_EQ(json.Has(c.path), c.has);
  }
  // With true as second argument GetText returns the member as JSON; without it the same object
  // reads "[object Object]".
  EXPECT_EQ(json.GetText("item", true), SysText("{\"title\":\"手机\",\"n\":42,\"half\":0.5,"
                                                "\"big\":1580739748000}"));
  EXPECT_EQ(json.GetJson("list"), "[1,2,3]");
  EXPECT_EQ(json.GetJson("missing"), "");
  EXPECT_EQ(json.GetJson("missing.x"), "");
}

TEST(ScriptJson, TextThatIsNoJsonReadsAsNothing) {
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"html page", SysText("<!DOCTYPE html><html><body>已下架</body></html>")},
      {"cut short", "{\"item\":{\"title\":\"x\""},
      {"script literal", "{item:{title:'x'}}"},
      {"trailing comma", "{\"item\":{\"title\":\"x\",}}"},
      {"text after it", "{\"item\":{\"title\":\"x\"}} </script>"},
      {"code", "(function(){pwned=1})()"},
      {"breaks out of the literal", "'); pwned=1; ('"},
      {"gbk backslash before quote", "\xD5\\'); pwned=1; //"},
      {"lone lead byte", "{\"item\":{\"title\":\"\x81\"}"},
      {"nesting past the engine's limit", deep},
      {"null", "null"},
      {"too large", std::string(ScriptJson::kMaxParseTextBytes + 1, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptJson json;
    EXPECT_FALSE(json.Parse(c.text));
    EXPECT_EQ(json.GetText("item.title"), "");
    // The text null is valid JSON, so the engine holds it and prints it even though Parse returns
    // false. The other texts leave no value at all, which prints as "".
    EXPECT_EQ(json.ToText(), c.text == "null" ? "null" : "");
    EXPECT_EQ(ObjectText(json, "item"), "");
    EXPECT_EQ(json.GetNumber("item"), 0);
    EXPECT_EQ(json.GetCount(), -2) << "a value without members counts to -2";
    EXPECT_EQ(json.GetType(), 0);
    EXPECT_FALSE(json.Has("item"));
    // The vector starts with an entry so that the test shows GetKeys clearing it even when there
    // is nothing to list.
    std::vector<std::string> keys{"old"};
    EXPECT_EQ(json.GetKeys(keys), 0);
    EXPECT_TRUE(keys.empty());
    // In script, typeof of a name that was never declared yields "undefined" and does not throw,
    // so this check works whether or not the global exists.
    EXPECT_EQ(json.GetEngine()->EvalText("typeof pwned"), "undefined");
  }
}

// A depth of 2 gives "[[]]": the innermost array is empty and counts as a level.
std::string NestedArrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A depth of 2 gives {"a":{"a":1}}, so the number is reached by a path with as many names as there
// are levels.
std::string NestedObjects(std::size_t depth) {
  std::string objects;
  for (std::size_t i = 0; i < depth; ++i) objects += "{\"a\":";
  return objects + "1" + std::string(depth, '}');
}

TEST(ScriptJson, ParseTakesAnyJsonValueAndStartsAfresh) {
  ScriptJson json;
  ASSERT_TRUE(json.Parse("{\"a\":1}"));
  // Holding this pointer keeps the first engine alive, so the second Parse cannot be given a new
  // engine at the same address and make the comparison below meaningless.
  auto firstEngine = json.GetEngine();
  ASSERT_TRUE(json.Parse("[1,\"x\"]"));
  EXPECT_NE(json.GetEngine(), firstEngine);
  EXPECT_EQ(json.ToText(), "[1,\"x\"]");
  EXPECT_EQ(json.GetType(), 5);
  EXPECT_TRUE(json.Parse(" 7 "));
  EXPECT_EQ(json.ToText(), "7");
  EXPECT_TRUE(json.Parse("\"\\u2028\\n\""));
  EXPECT_EQ(json.GetType(), 6);
  // The byte 0x81 opens a double-byte character, but a quote cannot be its second byte. The lone
  // byte is replaced by "?" and the quote still closes the string, which gives "a?".
  EXPECT_TRUE(json.Parse("{\"t\":\"a\x81\"}")) << "a lead byte without its pair";
  EXPECT_EQ(json.GetText("t"), "a?");
  // The bound is inclusive: exactly kMaxParseDepth levels must parse and print back unchanged.
  std::string nested = NestedArrays(ScriptJson::kMaxParseDepth);
  EXPECT_TRUE(json.Parse(nested));
  EXPECT_EQ(json.ToText(), nested);
}

// The engine parses and prints by recursion on the calling thread's stack.
// On a worker's stack, data as deep as may reach the engine is read in
// full, and anything deeper never reaches it: before the bound, 800 levels
// ended the process there.
TEST(ScriptJson, DataAsDeepAsAllowedIsReadOnAWorkerAndDeeperIsRefused) {
  constexpr std::size_t kMost = ScriptJson::kMaxParseDepth;
  ASSERT_TRUE(testing::RunOnWorkerStack([] {
    ScriptJson json;
    const std::string deep = NestedArrays(kMost);
    EXPECT_TRUE(json.Parse(deep));
    EXPECT_EQ(json.ToText(), deep);
    EXPECT_EQ(json.GetCount(), 1);
    EXPECT_EQ(json.GetType(), 5);
    // The path ends up with kMost names, for example a.a.a for three levels, and leads to the
    // innermost 1. Cutting its last two characters below removes one ".a" and so names the object
    // around that number.
    std::string path = "a";
    for (std::size_t i = 1; i < kMost; ++i) path += ".a";
    EXPECT_TRUE(json.Parse(NestedObjects(kMost)));
    EXPECT_EQ(json.GetText(path), "1");
    EXPECT_EQ(json.GetObject(path.substr(0, path.size() - 2)).ToText(), "{\"a\":1}");
    EXPECT_EQ(json.GetObject("a").ToText().size(), NestedObjects(kMost - 1).size());
    // The stored value sits one level below the root, so kMost - 1 levels of its own bring the
    // whole to exactly kMost.
    EXPECT_TRUE(json.SetText("a", NestedObjects(kMost - 1), true));
  }));
  // The first depth is the smallest one past the bound, where an off-by-one would show; the others
  // are far beyond it. The literals are spelled as std::size_t because a braced list in a
  // range-for needs a single element type.
  for (const std::size_t depth :
       {kMost + 1, std::size_t{800}, std::size_t{10'000}, std::size_t{1'000'000}}) {
    SCOPED_TRACE(depth);
    ASSERT_TRUE(testing::RunOnWorkerStack([depth] {
      ScriptJson json;
      EXPECT_FALSE(json.Parse(NestedArrays(depth)));
      EXPECT_EQ(json.ToText(), "");
      EXPECT_FALSE(json.Parse(NestedObjects(depth)));
      // Unclosed, as a cut-off page would leave it.
      EXPECT_FALSE(json.Parse(std::string(depth, '[')));
      // A member set from JSON text is parsed by the engine just the same.
      ScriptJson other;
      EXPECT_FALSE(other.SetText("a", NestedArrays(depth), true));
      EXPECT_EQ(other.ToText(), "{}");
      // Shallow data is still read afterwards.
      EXPECT_TRUE(json.Parse("{\"a\":[1]}"));
      EXPECT_EQ(json.GetText("a[0]"), "1");
    }));
  }
}

TEST(ScriptJson, GetObjectHoldsACopyOfOneMember) {
  ScriptJson json;
  ASSERT_TRUE(json.Parse(SysText(
      "{\"n\":42,\"s\":\"abc\",\"zh\":\"天猫\",\"o\":{\"a\":[1,{\"b\":null}]},\"none\":null,"
      "\"list\":[{\"k\":\"v\"}],\"neg\":-0.25}")));
  struct Case {
    const char* name;
    std::string path;
    std::string text;
  };
  // The result tells null from missing: "null" against "". An empty path does not mean the whole
  // value here and gives "", just like a path that is refused.
  const std::vector<Case> cases = {
      {"number", "n", "42"},
      {"negative fraction", "neg", "-0.25"},
      {"string", "s", "\"abc\""},
      {"chinese string", "zh", SysText("\"天猫\"")},
      {"object", "o", "{\"a\":[1,{\"b\":null}]}"},
      {"deeper", "o.a[1]", "{\"b\":null}"},
      {"null member", "none", "null"},
      {"missing member", "missing", ""},
      {"below a missing member", "missing.x", ""},
      {"empty path", "", ""},
      {"refused path", "n;pwned=1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ObjectText(json, c.path), c.text);
  }
  ScriptJson list;
  ASSERT_TRUE(list.Parse("[{\"k\":\"v\"},[5,6]]"));
  EXPECT_EQ(ObjectText(list, "[0]"), "{\"k\":\"v\"}");
  EXPECT_EQ(ObjectText(list, "[1][0]"), "5");

  ScriptJson member = json.GetObject("o");
  // The member lives in an engine of its own, unlike a Copy, so the write that follows must not
  // show in json.
  EXPECT_NE(member.GetEngine(), json.GetEngine());
  EXPECT_TRUE(member.SetNumber("x", 1));
  EXPECT_EQ(json.GetText("o.x"), "") << "the copy is the member's own";
  EXPECT_EQ(member.GetJson("a"), "[1,{\"b\":null}]");
}

TEST(ScriptJson, CountsAndListsMembers) {
  ScriptJson json;
  ASSERT_TRUE(json.Parse(
      SysText("{\"obj\":{\"a\":1,\"b\":2},\"arr\":[1,2,3],\"none\":null,\"n\":5,\"empty\":{},"
              "\"odd\":{\"a,b\":1,\"50%\":2,\"xparseJSON\":3,\"toJSONStringy\":4,\"\":5,\"名\":6,"
              "\"%2C\":7},\"cut\":{\"x,y\":1,\"qtoJSONString\":2,\"z\":3},"
              "\"tail\":{\"a\":1,\"\":2},\"gbk\":{\"皌oJSONString\":1}}")));
  struct Case {
    const char* name;
    std::string path;
    int count;
    std::vector<std::string> keys;
  };
  // GetCount counts real members, while the key list is split text, so equal sizes under "odd" and
  // "cut" are a coincidence. For "cut" the joined names are "x,y,qtoJSONString,z". Removing
  // "toJSONString," leaves "x,y,qz", which splits into x, y and qz: one name became two, and two
  // became one. In "odd", removing "parseJSON," joins x to the next name in the same way. A count
  // of -2 means null or missing; 0 also covers a path that fails.
  const std::vector<Case> cases = {
      {"object", "obj", 2, {"a", "b"}},
      {"array", "arr", 3, {"0", "1", "2"}},
      {"empty object", "empty", 0, {}},
      {"null counts to -2", "none", -2, {}},
      {"number", "n", 0, {}},
      {"missing counts to -2", "missing", -2, {}},
      {"below missing", "missing.x", 0, {}},
      {"whole value", "", 9, {"obj", "arr", "none", "n", "empty", "odd", "cut", "tail", "gbk"}},
      // The list of names is one text: the two prototype names are cut out of
      // it as text and it is split at every comma.
      {"awkward names", "odd", 7, {"a", "b", "50%", "xtoJSONStringy", "", SysText("名"), "%2C"}},
      {"names holding a comma or a prototype name", "cut", 3, {"x", "y", "qz"}},
      {"an empty last name stays", "tail", 2, {"a", ""}},
      {"a prototype name never starts inside a Chinese character",
       "gbk",
       1,
       {SysText("皌oJSONString")}},
      {"refused path", "obj()", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json.GetCount(c.path), c.count);
    std::vector<std::string> keys{"left over"};
    EXPECT_EQ(json.GetKeys(keys, c.path), static_cast<int>(c.keys.size()));
    EXPECT_EQ(keys, c.keys);
  }
  EXPECT_EQ(json.GetEngine()->EvalText("ary"), "") << "the key list is dropped";
}

// The root value is the script variable da. A path joined directly gives da[0], which is valid;
// with a dot in between it becomes da.[0], a syntax error, and the call returns its failure value.
TEST(ScriptJson, LeadingBracketWorksOnlyWhereTheMemberJoinIsUsed) {
  ScriptJson json;
  ASSERT_TRUE(json.Parse("[{\"a\":1,\"b\":\"x\"},[7,8,9]]"));
  EXPECT_EQ(json.GetText("[0].b"), "x");
  EXPECT_EQ(json.GetText("[1]", true), "[7,8,9]");
  EXPECT_EQ(ObjectText(json, "[0].a"), "1");
  EXPECT_EQ(json.GetCount("[1]"), 3);
  std::vector<std::string> keys;
  EXPECT_EQ(json.GetKeys(keys, "[0]"), 2);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b"}));
  // Every other operation puts a "." before the path.
  EXPECT_EQ(json.GetType("[0]"), -1);
  // The member holds 1, so this 0 is the failure value and not a number that was read.
  EXPECT_EQ(json.GetNumber("[0].a"), 0);
  EXPECT_FALSE(json.Has("[0]"));
  EXPECT_EQ(json.GetJson("[0]"), "");
  EXPECT_FALSE(json.SetText("[0].a", "y"));
  EXPECT_FALSE(json.Delete("[0]"));
  EXPECT_FALSE(json.Push("z", "[1]"));
  EXPECT_EQ(json.ToText(), "[{\"a\":1,\"b\":\"x\"},[7,8,9]]");
  EXPECT_EQ(json.GetType(), 5);
}

// Each value must survive being written as a script literal and read back. The length 8 keeps the
// NUL byte, at which a plain literal would end. In "\xD5\\" the backslash is the second byte of
// one double-byte character, so escaping byte by byte would break that character and, with a quote
// after it, the literal as well.
TEST(ScriptJson, StoredTextsComeBackUnchanged) {
  const std::vector<std::string> values = {
      "it's",
      "a\\b",
      "say \"hi\"",
      "line\r\nbreak",
      "tab\there",
      std::string("nul\0byte", 8),
      "'); pwned=1; ('",
      "\\'; pwned=1; //",
      SysText("京东：有货"),
      "\xD5\\",
      "\xD5\\'",
      "</script>",
      "",
  };
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    ScriptJson json;
    EXPECT_TRUE(json.SetText("v", value));
    EXPECT_EQ(json.GetText("v"), value);
    EXPECT_EQ(json.GetType("v"), 6);
    EXPECT_TRUE(json.Push(value, "list"));
    EXPECT_EQ(json.GetElement(0, "list"), value);
    EXPECT_TRUE(json.SetRoot(value));
    // Script counts a string's length in UTF-16 units, not bytes: five Chinese characters take ten
    // bytes but have length 5. After SetRoot the root is the string itself, so "length" is a path
    // on it.
    EXPECT_EQ(json.GetText("length"), std::to_string(Utf16FromGbk(value).size()));
    // The root is still a string here; SetElement needs an array to write into, and the true makes
    // "[]" evaluate to one.
    EXPECT_TRUE(json.SetRoot("[]", true));
    EXPECT_TRUE(json.SetElement(0, value));
    EXPECT_EQ(json.GetElement(0), value);
    EXPECT_EQ(json.GetEngine()->EvalText("typeof pwned"), "undefined");
  }
}

TEST(ScriptJson, PathsCannotRunCode) {
  // These try every way out of a plain member path: closing a bracket, ending the statement with
  // ";" or a line break, assigning, calling, and hiding the closing quote behind a double-byte
  // character. A path is refused as a whole, so even a harmless beginning such as "a" is not read.
  const std::vector<std::string> paths = {
      "a);pwned=1;(",
      "a;pwned=1",
      "a=pwned=1",
      "constructor.constructor('pwned=1')()",
      "a['x'];pwned=1",
      "a\npwned=1",
      "a\r\npwned=1",
      "a||(pwned=1)",
      "a,pwned=1",
      "a/**/;pwned=1",
      "a['\xD5\\'];pwned=1;//']",
      "a\xD5\\'];pwned=1;//",
      "a[pwned=1]",
      "a[(pwned=1)]",
      "a.b(pwned=1)",
      "a.__defineGetter__('b',function(){pwned=1})",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    ScriptJson json;
    ASSERT_TRUE(json.Parse("{\"a\":{\"b\":1}}"));
    EXPECT_EQ(json.GetText(path), "");
    EXPECT_EQ(json.GetText(path, true), "");
    EXPECT_EQ(json.GetNumber(path), 0);
    EXPECT_EQ(json.GetJson(path), "");
    EXPECT_EQ(json.GetType(path), -1);
    EXPECT_FALSE(json.Has(path));
    EXPECT_EQ(json.GetCount(path), 0);
    std::vector<std::string> keys;
    EXPECT_EQ(json.GetKeys(keys, path), 0);
    EXPECT_EQ(ObjectText(json, path), "");
    // GetObject returns an object with a separate engine, so that one has to be checked as well as
    // json's own at the end of the loop.
    EXPECT_EQ(json.GetObject(path).GetEngine()->EvalText("typeof pwned"), "undefined");
    EXPECT_FALSE(json.SetText(path, "x"));
    EXPECT_FALSE(json.SetText(path, "1", true));
    EXPECT_FALSE(json.SetNumber(path, 1));
    EXPECT_FALSE(json.SetEval(path, "1"));
    EXPECT_FALSE(json.Delete(path));
    EXPECT_FALSE(json.Push("x", path));
    EXPECT_EQ(json.GetElement(0, path), "");
    EXPECT_FALSE(json.RemoveAtPath(path));
    EXPECT_EQ(json.ToText(), "{\"a\":{\"b\":1}}");
    EXPECT_EQ(json.GetEngine()->EvalText("typeof pwned"), "undefined");
  }
}

TEST(ScriptJson, QuotesInsideAQuotedNameStayInTheName) {
  ScriptJson json;
  ASSERT_TRUE(json.Parse("{\"a\":{}}"));
  const std::string name = "'];pwned=1;//";
  // Both spellings name the same member: one escapes the quote inside single quotes, the other
  // uses double quotes around it. Delete at the end of each round lets the second spelling start
  // from an empty object too.
  for (const char* path : {"a['\\'];pwned=1;//']", "a[\"'];pwned=1;//\"]"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(json.SetText(path, "v"));
    EXPECT_EQ(json.GetText(path), "v");
    std::vector<std::string> keys;
    EXPECT_EQ(json.GetKeys(keys, "a"), 1);
    EXPECT_EQ(keys, std::vector<std::string>{name});
    EXPECT_TRUE(json.Delete(path));
    EXPECT_EQ(json.GetEngine()->EvalText("typeof pwned"), "undefined");
  }
}

TEST(ScriptJson, BuiltInMembersCanBeReadButNotCalled) {
  ScriptJson json;
  // On a plain object, constructor.constructor is the built-in Function, and reading it gives its
  // text. The last check adds call brackets, which a path may not contain.
  EXPECT_NE(json.GetText("constructor.constructor"), "");
  EXPECT_EQ(json.GetType("constructor"), -1) << "a function";
  EXPECT_EQ(json.GetText("constructor.constructor('return 1')()"), "");
}

TEST(ScriptJson, SettersChangeOneMember) {
  ScriptJson json;
  EXPECT_TRUE(json.SetText("name", SysText("水")));
  EXPECT_TRUE(json.SetNumber("n", 1.5));
  EXPECT_TRUE(json.SetNumber("neg", -3));
  // JSON has no infinity, so the stored number prints as null in the text expected below.
  EXPECT_TRUE(json.SetNumber("inf", 1.0 / 0.0));
  EXPECT_TRUE(json.SetText("o", "{\"a\":[1,2]}", true));
  EXPECT_TRUE(json.SetText("e", "", true));
  EXPECT_FALSE(json.SetText("bad", "{a:1}", true)) << "JSON only";
  EXPECT_FALSE(json.SetText("bad", "(function(){pwned=1;return 1})()", true));
  EXPECT_TRUE(json.SetEval("sum", "1+2"));
  // The expression yields the text "[3]", yet the member prints as the array [3]: SetEval reads a
  // text result as JSON before it stores it.
  EXPECT_TRUE(json.SetEval("o.b", "'[3]'"));
  EXPECT_FALSE(json.SetText("missing.x", "y")) << "below a missing member";
  EXPECT_EQ(json.ToText(), SysText("{\"name\":\"水\",\"n\":1.5,\"neg\":-3,\"inf\":null,"
                                   "\"o\":{\"a\":[1,2],\"b\":[3]},\"e\":{},\"sum\":3}"));
  EXPECT_EQ(json.GetEngine()->EvalText("typeof pwned"), "undefined");
  EXPECT_TRUE(json.Delete("o.a"));
  EXPECT_FALSE(json.Has("o.a"));
  EXPECT_TRUE(json.ClearRoot());
  EXPECT_EQ(json.ToText(), "{}");
  // SetRoot with true evaluates any script expression, whereas SetText with true takes JSON only
  // and refuses the "(function(){...})()" text above.
  EXPECT_TRUE(json.SetRoot("[1,2].concat([3])", true));
  EXPECT_EQ(json.ToText(), "[1,2,3]");
}

TEST(ScriptJson, ResetByTypeCode) {
  struct Case {
    int code;
    std::string text;
    int type;
  };
  // Codes 0 and 4 reset to an empty object and 5 to an empty array; the other codes listed leave
  // the value alone. Starting from [1] makes "unchanged" distinguishable from "emptied".
  const std::vector<Case> cases = {
      {0, "{}", 4}, {4, "{}", 4}, {5, "[]", 5}, {3, "[1]", 5}, {1, "[1]", 5}, {-1, "[1]", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ScriptJson json;
    ASSERT_TRUE(json.Parse("[1]"));
    json.Reset(c.code);
    EXPECT_EQ(json.ToText(), c.text);
    EXPECT_EQ(json.GetType(), c.type);
  }
}

TEST(ScriptJson, ArraysGrowAndShrink) {
  ScriptJson json;
  EXPECT_TRUE(json.Push("a"));
  EXPECT_EQ(json.ToText(), "[\"a\"]") << "the empty object becomes an array";
  EXPECT_TRUE(json.Push("1+1", "", true));
  // With false the text is stored as a string, so it prints with escaped quotes even though it
  // looks like JSON. The next line passes true and gets a real array.
  EXPECT_TRUE(json.SetElement(2, "{\"k\":1}", false));
  EXPECT_TRUE(json.SetElement(3, "[4,5]", true));
  EXPECT_EQ(json.ToText(), "[\"a\",2,\"{\\\"k\\\":1}\",[4,5]]");
  EXPECT_EQ(json.GetCount(), 4);
  EXPECT_EQ(json.GetElement(1), "2");
  EXPECT_EQ(json.GetElement(3, "", true), "[4,5]");
  EXPECT_EQ(json.GetElement(9), "");
  EXPECT_EQ(json.GetElementObject(3).ToText(), "[4,5]");
  EXPECT_EQ(json.GetElementObject(9).ToText(), "");
  EXPECT_TRUE(json.RemoveAt(0));
  EXPECT_EQ(json.ToText(), "[2,\"{\\\"k\\\":1}\",[4,5]]");

  ScriptJson doc;
  ASSERT_TRUE(doc.Parse("{\"a\":{\"list\":[1,2,3],\"o\":{\"x\":1}},\"m\":[[1,2],[3,4]]}"));
  EXPECT_EQ(doc.GetElement(1, "a.list"), "2");
  EXPECT_EQ(doc.GetElementObject(0, "m").ToText(), "[1,2]");
  // The list goes from [1,2,3] to [1,2,3,4], then loses its first element and, through index -1,
  // its last, leaving [2,3]. The m[1][0] path removes all of m[1], not the 3 inside it.
  EXPECT_TRUE(doc.Push("4", "a.list", true));
  EXPECT_TRUE(doc.RemoveAtPath("a.list[0]"));
  EXPECT_TRUE(doc.RemoveAtPath("m[1][0]"));
  EXPECT_TRUE(doc.RemoveAtPath("a.list[-1]"));
  EXPECT_EQ(doc.ToText(), "{\"a\":{\"list\":[2,3],\"o\":{\"x\":1}},\"m\":[[1,2]]}");
  // Nothing is removed unless the part before the first "[" is an array and
  // the bracket holds a whole number.
  for (const char* path : {"a.o[0]", "a.list['0']", "[0]", "missing[0]", "a.list"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(doc.RemoveAtPath(path));
  }
  EXPECT_EQ(doc.ToText(), "{\"a\":{\"list\":[2,3],\"o\":{\"x\":1}},\"m\":[[1,2]]}");
}

// RemoveAtPath takes the array before the first "[" and the index in that
// bracket; whatever follows the "]" is not looked at.
TEST(ScriptJson, RemoveAtPathRemovesAtTheFirstIndex) {
  struct Case {
    const char* name;
    std::string json;
    std::string path;
    bool result;
    std::string after;
  };
  // The result says whether the path named an array and a whole-number index, not whether
  // something was removed: l[5] on two elements returns true and changes nothing. An object is
  // refused even if it has a member called "0".
  const std::vector<Case> cases = {
      {"nested arrays", R"({"m":[[1,2],[3,4]]})", "m[1][0]", true, R"({"m":[[1,2]]})"},
      {"member after the index", R"({"r":[{"x":1},{"y":2}]})", "r[0].x", true,
       R"({"r":[{"y":2}]})"},
      {"deeper base", R"({"a":{"l":[1,2,3]}})", "a.l[1]", true, R"({"a":{"l":[1,3]}})"},
      {"negative index counts from the end", R"({"l":[1,2,3]})", "l[-1]", true, R"({"l":[1,2]})"},
      {"spaces around the index", R"({"l":[1,2,3]})", "l[ 0 ]", true, R"({"l":[2,3]})"},
      {"index past the end removes nothing", R"({"l":[1,2]})", "l[5]", true, R"({"l":[1,2]})"},
      {"base is an object", R"({"o":{"0":1}})", "o[0]", false, R"({"o":{"0":1}})"},
      {"quoted index", R"({"l":[1,2]})", "l['0']", false, R"({"l":[1,2]})"},
      {"no index", R"({"l":[1,2]})", "l", false, R"({"l":[1,2]})"},
      {"index never closed", R"({"l":[1,2]})", "l[0", false, R"({"l":[1,2]})"},
      {"empty base", R"([1,2])", "[0]", false, "[1,2]"},
      {"missing base", R"({"l":[1,2]})", "x[0]", false, R"({"l":[1,2]})"},
      {"code in the index", R"({"l":[1,2]})", "l[pwned=1]", false, R"({"l":[1,2]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptJson json;
    ASSERT_TRUE(json.Parse(c.json));
    EXPECT_EQ(json.RemoveAtPath(c.path), c.result);
    EXPECT_EQ(json.ToText(), c.after);
    EXPECT_EQ(json.GetEngine()->EvalText("typeof pwned"), "undefined");
  }
}

TEST(ScriptJson, CopiesShareTheEngineUntilTheyParse) {
  ScriptJson json;
  ASSERT_TRUE(json.Parse("{\"a\":1}"));
  ScriptJson copy = json.Copy();
  EXPECT_EQ(copy.GetEngine(), json.GetEngine());
  EXPECT_TRUE(copy.SetNumber("b", 2));
  EXPECT_EQ(json.ToText(), "{\"a\":1,\"b\":2}");
  // Parse gives the copy a different engine instead of overwriting the shared value, so json keeps
  // what both held until now.
  EXPECT_TRUE(copy.Parse("[3]"));
  EXPECT_NE(copy.GetEngine(), json.GetEngine());
  EXPECT_EQ(json.ToText(), "{\"a\":1,\"b\":2}");

  auto engine = json.GetEngine();
  {
    ScriptJson survivor = json.Copy();
    json = ScriptJson();
    EXPECT_EQ(survivor.ToText(), "{\"a\":1,\"b\":2}") << "the copy keeps the engine alive";
  }
  // By now json is reassigned, copy has moved to another engine and survivor is gone, so none of
  // these objects uses the engine. The pointer taken above still keeps it and its data usable.
  EXPECT_EQ(engine->EvalText("JSON.stringify(da)"), "{\"a\":1,\"b\":2}");
}

TEST(ScriptJson, AnObjectWithoutEngineFailsEverywhere) {
  ScriptJson source;
  ScriptJson json = std::move(source);
  // The first move already took everything source had, so this second one yields an object that
  // cannot get an engine. Each call below must then return its failure value, and Reset must
  // simply do nothing.
  ScriptJson empty = std::move(source);
  EXPECT_EQ(empty.GetEngine(), nullptr);
  EXPECT_FALSE(empty.Parse("{\"a\":1}"));
  EXPECT_EQ(empty.ToText(), "");
  EXPECT_EQ(empty.GetText("a"), "");
  EXPECT_EQ(empty.GetObject("a").ToText(), "");
  EXPECT_EQ(empty.GetCount(), 0);
  EXPECT_EQ(empty.GetType(), -1);
  EXPECT_FALSE(empty.SetText("a", "b"));
  EXPECT_FALSE(empty.Push("x"));
  EXPECT_FALSE(empty.RemoveAtPath("a[0]"));
  EXPECT_FALSE(empty.ClearRoot());
  empty.Reset(5);
  EXPECT_EQ(empty.Copy().GetEngine(), nullptr);
  // The object that received the first move is unaffected and works as usual.
  EXPECT_TRUE(json.Parse("{\"a\":1}"));
}

}  // namespace
}  // namespace veltrane
