/*
 * Fixes how a path string is split into name and index steps, and how those steps are walked over
 * a document. Reading walks leave the document alone and report a missing part as type -1 or an
 * empty value, while GetNode and the setters build what is missing and turn nodes of the wrong
 * kind into the kind a step needs. The nulls that index steps add are limited by one budget per
 * path. The remaining tests cover conversions between value types, handles without a node, and
 * wide paths with terminators.
 */
#include "json/JsonPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/JsonDocument.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

// Steps as "n:name" and "i:index", joined by "|".
std::string Describe(const JsonPath& path) {
  // Puts kind, value and order into one comparison: `a[0]b` gives n:a|i:0|n:b, and an empty path
  // gives an empty string.
  std::string out;
  for (size_t k = 0; k < path.StepCount(); ++k) {
    const JsonPath::Step& step = path.StepAt(k);
    if (!out.empty()) out += "|";
    if (step.kind == JsonPath::Step::kName) {
      out += "n:" + Utf8FromUtf16(step.name);
    } else {
      out += "i:" + std::to_string(step.index);
    }
  }
  return out;
}

TEST(JsonPath, Syntax) {
  struct Case {
    const char* name;
    std::string path;
    std::string steps;
  };
  // In `a[1]]` the second bracket closes from the same opening one, so its index text is `1]`,
  // which again reads 1 because reading stops at a non-digit. 4294967297 is 2^32 + 1, so its low
  // 32 bits leave 1.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"one name", "venderId", "n:venderId"},
      {"dotted", "stock.jdPrice.p", "n:stock|n:jdPrice|n:p"},
      {"index then member", "skuInfos[0].unionUrl", "n:skuInfos|i:0|n:unionUrl"},
      {"name right after ]", "a[0]b", "n:a|i:0|n:b"},
      {"leading index", "[2].x", "i:2|n:x"},
      {"empty segments add nothing", ".a..b.", "n:a|n:b"},
      {"empty index reads 0", "a[]", "n:a|i:0"},
      {"negative index", "a[-1]", "n:a|i:-1"},
      {"index with leading spaces", "a[ 3]", "n:a|i:3"},
      {"index text stops at a non-digit", "a[4x]", "n:a|i:4"},
      {"index of letters reads 0", "a[x]", "n:a|i:0"},
      {"escaped dot", "a\\.b", "n:a.b"},
      {"escaped brackets", "a\\[0\\]", "n:a[0]"},
      {"escaped backslash", "a\\\\b", "n:a\\b"},
      {"other backslash is ordinary", "a\\xb", "n:a\\xb"},
      {"trailing backslash is ordinary", "a\\", "n:a\\"},
      {"] before any [ drops the segment", "a]b", "n:b"},
      {"a later ] closes from the last [", "a[1]]", "n:a|i:1|i:1"},
      {"unclosed [ leaves a name", "a[1", "n:a|n:1"},
      {"huge index wraps like a 32-bit read", "a[4294967297]", "n:a|i:1"},
      {"Chinese names", "商品.名称", "n:商品|n:名称"},
      {"many steps spill past the inline room", "a.b.c.d.e.f.g.h.i.j",
       "n:a|n:b|n:c|n:d|n:e|n:f|n:g|n:h|n:i|n:j"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsonPath path(Utf16FromUtf8(c.path));
    EXPECT_EQ(Describe(path), c.steps);
  }
  // The dot replaces unit 150 of 300, leaving names of 150 and 149 units.
  std::u16string longPath(300, u'x');
  longPath[150] = u'.';
  JsonPath path(longPath);
  EXPECT_EQ(path.StepCount(), 2u);
  EXPECT_EQ(path.StepAt(1).name.size(), 149u);
}

// Each test parses its own copy, so edits in one do not reach another. The key `a.b` holds a real
// dot, and `q` keeps a trailing zero that shows whether the number's text is preserved.
const char* kDoc = R"({"stock":{"jdPrice":{"p":"59.90","q":1.50},"stockDesc":"有货"},)"
                   R"("arr":[1,"s",{"k":true}],"o":{"x":1,"y":2},"s":"str","a.b":7,"n":null,)"
                   R"("big":4294967296,"neg":-2.7,"digits":"123abc","e":[],"eo":{}})";

TEST(JsonPath, ReadWalk) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(GbkFromUtf8(kDoc)));
  struct Case {
    const char* path;
    // The codes as the rows show them: -1 missing, 0 null, 1 number with a fraction, 2 integer, 3
    // boolean, 4 string, 5 array, 6 object.
    int type;
    std::string text;  // UTF-8
  };
  // `o[1]` picks the second member by position and reads 2. `a\.b` is one name and finds the key
  // with the dot, while `a.b` looks for a member `a` and finds nothing. Containers and null read
  // as empty text, so the type column is what tells them from a missing node.
  const std::vector<Case> cases = {
      {"stock.jdPrice.p", 4, "59.90"},
      {"stock.jdPrice.q", 1, "1.50"},
      {"stock.stockDesc", 4, "有货"},
      {"missing", -1, ""},
      {"stock.missing.deeper", -1, ""},
      {"n", 0, ""},
      {"o", 6, ""},
      {"arr", 5, ""},
      {"arr[2].k", 3, "true"},
      {"arr.x", -1, ""},
      {"s[0]", -1, ""},
      {"o[1]", 2, "2"},
      {"arr[-1]", -1, ""},
      {"arr[3]", -1, ""},
      {"arr[]", 2, "1"},
      {"a\\.b", 2, "7"},
      {"a.b", -1, ""},
      {"", 6, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The paths in this table are all ASCII, so GetType can take them without conversion.
    EXPECT_EQ(doc.GetType(c.path), c.type);
    EXPECT_EQ(Utf8FromGbk(doc.GetText(GbkFromUtf8(c.path))), c.text);
  }
  EXPECT_EQ(doc.GetCount("s"), 0);
  EXPECT_EQ(doc.GetCount("arr"), 3);
  EXPECT_EQ(doc.GetCount("o"), 2);
  // The empty path does not count as existing, although GetType above reports the root's type for
  // it.
  EXPECT_FALSE(doc.Exists(""));
  EXPECT_TRUE(doc.Exists("arr"));
  // A null member exists; this is what separates it from a missing one, as both read as empty
  // text.
  EXPECT_TRUE(doc.Exists("n"));
  EXPECT_FALSE(doc.Exists("arr[5]"));
  // Reading never creates anything.
  EXPECT_FALSE(doc.Exists("missing"));
}

TEST(JsonPath, TypedGettersFollowTheConversionTable) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(GbkFromUtf8(kDoc)));
  // The value is 2^32, whose low 32 bits are all zero. GetBool must therefore test the whole
  // number, not the result of GetInt.
  EXPECT_TRUE(doc.GetBool("big"));
  EXPECT_EQ(doc.GetInt("big"), 0) << "low 32 bits";
  EXPECT_EQ(doc.GetInt64("big"), 4294967296LL);
  // Conversion cuts toward zero, so -2.7 gives -2 and not -3.
  EXPECT_EQ(doc.GetInt("neg"), -2);
  EXPECT_EQ(doc.GetInt64("neg"), -2);
  EXPECT_DOUBLE_EQ(doc.GetDouble("neg"), -2.7);
  EXPECT_EQ(doc.GetInt64("digits"), 123);
  EXPECT_EQ(doc.GetInt("digits"), 123);
  EXPECT_DOUBLE_EQ(doc.GetDouble("digits"), 123);
  EXPECT_FALSE(doc.GetBool("digits")) << "a string is never true";
  EXPECT_DOUBLE_EQ(doc.GetDouble("stock.jdPrice.p"), 59.9);
  EXPECT_EQ(doc.GetInt("arr[2].k"), 1);
  EXPECT_DOUBLE_EQ(doc.GetDouble("arr[2].k"), 1);
  EXPECT_EQ(doc.GetInt("o"), 0);
  EXPECT_EQ(doc.GetDouble("missing"), 0);
  // Returns the number as it was written, trailing zero included. Booleans give their literal, but
  // a string gives nothing.
  EXPECT_EQ(doc.GetNumberText("stock.jdPrice.q"), "1.50");
  EXPECT_EQ(doc.GetNumberText("arr[2].k"), "true");
  EXPECT_EQ(doc.GetNumberText("s"), "");
}

TEST(JsonPath, DoublesBeyondTheIntegerRangeStayDefined) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("[1e300,-1e300,1e999]"));
  // Converting a double outside the int64_t range is undefined in C++, so the getter has to clamp
  // to the nearest limit. 1e999 is beyond the range of double as well, yet its text is kept.
  EXPECT_EQ(doc.GetInt64("[0]"), INT64_MAX);
  EXPECT_EQ(doc.GetInt64("[1]"), INT64_MIN);
  EXPECT_EQ(doc.GetInt64("[2]"), INT64_MAX);
  EXPECT_EQ(doc.GetText("[2]"), "1e999");
}

TEST(JsonPath, CreateWalk) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(GbkFromUtf8(kDoc)));
  // Through a string: the string becomes an object holding the new member.
  JsonNode made = doc.GetNode("s.new");
  ASSERT_TRUE(made.IsAttached());
  EXPECT_EQ(doc.GetType("s"), 6);
  // A member made by the walk starts as null until something is set.
  EXPECT_EQ(doc.GetType("s.new"), 0);
  // An index step on an object turns it into an array padded with nulls.
  ASSERT_TRUE(doc.GetNode("o[1]").IsAttached());
  // `o` already had two members, so the count below would be 2 either way; the type is what proves
  // the change.
  EXPECT_EQ(doc.GetType("o"), 5);
  EXPECT_EQ(doc.GetCount("o"), 2);
  // Missing parts are built as objects, arrays and nulls.
  ASSERT_TRUE(doc.GetNode("x.y[2].z").IsAttached());
  // Index 2 needs nulls in slots 0 and 1, and the element itself becomes an object to hold `z`.
  EXPECT_EQ(doc.ToJson("x"), R"({"y":[null,null,{"z":null}]})");
  // A negative index yields nothing, after the node became an array.
  EXPECT_FALSE(doc.GetNode("m[-1]").IsAttached());
  EXPECT_EQ(doc.GetType("m"), 5);
  // An index too large to pad is refused instead of eating memory.
  EXPECT_FALSE(doc.GetNode("huge[99999999]").IsAttached());
  EXPECT_LE(doc.GetCount("huge"), JsonPath::kMaxPaddingNulls);
  EXPECT_FALSE(doc.GetNode("edge[1048576]").IsAttached());
  EXPECT_TRUE(doc.GetNode("edge[1000]").IsAttached());
  // Index 1000 needs 1001 elements. A higher count would mean that the refused index before it had
  // left padding behind.
  EXPECT_EQ(doc.GetCount("edge"), 1001);
  // Several large indices in one path share one padding budget, so they
  // cannot multiply it into millions of nulls (a case found by fuzzing).
  EXPECT_FALSE(doc.GetNode("deep[1000000][1000000][1000000]").IsAttached());
  EXPECT_LE(doc.GetCount("deep"), JsonPath::kMaxPaddingNulls);
  EXPECT_LE(doc.GetCount("deep[1000000]"), JsonPath::kMaxPaddingNulls);
  // The empty path is the node itself.
  EXPECT_EQ(doc.GetNode("").GetHandle(), doc.GetHandle());
}

// An element that exists is reached whatever its index; only nulls the walk
// would have to add count against its padding budget.
TEST(JsonPath, ExistingElementsAreReachedAtAnyIndex) {
  // One more than 2^20, so the last index is 1048576, the same index that is refused above when it
  // has to be padded.
  constexpr int kCount = (1 << 20) + 1;
  std::string text = "[";
  for (int k = 0; k < kCount; ++k) text += k == 0 ? "0" : ",0";
  text += "]";
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(text));
  ASSERT_EQ(doc.GetCount(), kCount);
  JsonDocument source;
  ASSERT_TRUE(source.Parse(R"({"v":"copied"})"));

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    bool (*edit)(JsonDocument& doc, const JsonNode& source);
    bool result;
    const char* path;  // read back afterwards
    std::string text;
  };
  const std::vector<Case> cases = {
      {"SetInt on the last element",
       [](JsonDocument& d, const JsonNode&) { return d.SetInt("[1048576]", 7); }, true, "[1048576]",
       "7"},
      {"GetNode of the last element",
       [](JsonDocument& d, const JsonNode&) {
         // Equal handles show that the creating walk returned the existing element, not a
         // replacement.
         return d.GetNode("[1048576]").GetHandle() == d.GetElement("", 1048576).GetHandle();
       },
       true, "[1048576]", "0"},
      {"SetText below an existing element",
       [](JsonDocument& d, const JsonNode&) { return d.SetText("[1048575].k", "x"); }, true,
       "[1048575].k", "x"},
      {"SetElementFrom on the last element",
       [](JsonDocument& d, const JsonNode& s) { return d.SetElementFrom("", 1048576, s); }, true,
       "[1048576].v", "copied"},
      {"SetElementFromW on the last element",
       [](JsonDocument& d, const JsonNode& s) { return d.SetElementFromW("", 1048576, s); }, true,
       "[1048576].v", "copied"},
      {"padding past the budget below an existing element is refused",
       [](JsonDocument& d, const JsonNode&) { return d.SetInt("[1048576][1048576]", 1); }, false,
       "[1048576][0]", ""},
      {"a little padding below an existing element",
       [](JsonDocument& d, const JsonNode&) { return d.SetInt("[1048576][2]", 1); }, true,
       "[1048576][2]", "1"},
  };
  // The rows share one large document, so each has to start by undoing what the row before it did.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier rows turn these two elements into objects or arrays; both are set back to 0.
    ASSERT_TRUE(doc.SetInt("[1048576]", 0));
    ASSERT_TRUE(doc.SetInt("[1048575]", 0));
    // Each row is handed its own copy, so no edit can change the source for later rows.
    EXPECT_EQ(c.edit(doc, source.Copy()), c.result);
    EXPECT_EQ(doc.GetText(c.path), c.text);
    EXPECT_EQ(doc.GetCount(), kCount) << "nothing appended";
  }
}

TEST(JsonPath, HandlesWithoutNodeBehaveAsMissing) {
  JsonNode detached;
  EXPECT_FALSE(detached.IsAttached());
  EXPECT_EQ(detached.GetType(), -1);
  EXPECT_EQ(detached.GetText("a"), "");
  EXPECT_FALSE(detached.SetText("a", "x"));
  EXPECT_FALSE(detached.GetNode("a").IsAttached());
  EXPECT_EQ(detached.ToJson(), "");
  JsonDocument empty;
  EXPECT_EQ(empty.GetType(), -1);
  EXPECT_EQ(empty.GetText("stock.jdPrice.p"), "");
  // A wide getter returns a terminator even when there is no node, so its result is never zero
  // bytes long here.
  EXPECT_EQ(empty.GetTextW(), std::string(2, '\0'));
  EXPECT_FALSE(empty.Exists("a"));
}

TEST(JsonPath, WideFormsReadUpToTheirNul) {
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse(GbkFromUtf8(kDoc)));
  std::string path = Utf16LeBytes(u"stock.stockDesc");
  path.append(2, '\0');
  // These bytes must be ignored: the path ends at the zero unit, not at the end of the byte
  // string.
  path += "junk after the terminator";
  std::string text = doc.GetTextW(path);
  EXPECT_EQ(Utf16FromLeBytes(text), std::u16string(u"有货") + u'\0');
  EXPECT_EQ(doc.GetTypeW(path), 4);
  std::string odd = Utf16LeBytes(u"arr");
  // Here there is no terminator, so the path ends with the bytes, and the single byte left over is
  // dropped.
  odd.push_back('x');
  EXPECT_EQ(doc.GetCountW(odd), 3);
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

TEST(JsonPath, StringsConvertLikeTheCRuntime) {
  struct Case {
    const char* text;
    double asDouble;
    int64_t asInt64;
    int32_t asInt;
  };
  // The three getters stop at different places. `0x1A` is hexadecimal for the double but 0 for the
  // integers, which stop at the x, and `1e3` reads 1000 or 1 in the same way. For twenty nines
  // GetInt64 stops at its limit, while GetInt keeps the low 32 bits of the full value: 10^20 - 1
  // modulo 2^32 is 1661992959.
  const std::vector<Case> cases = {
      {"12.5kg", 12.5, 12, 12},
      {"  -7", -7, -7, -7},
      {"0x1A", 26, 0, 0},
      {"1e3", 1000, 1, 1},
      {"+42", 42, 42, 42},
      {"99999999999999999999", 1e20, INT64_MAX, 1661992959},
      {"-99999999999999999999", -1e20, INT64_MIN, -1661992959},
      {"有货", 0, 0, 0},
      {"", 0, 0, 0},
  };
  JsonDocument doc;
  ASSERT_TRUE(doc.Parse("{}"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Overwrites the same member for each row, so the getters below see just this row's string.
    ASSERT_TRUE(doc.SetText("v", GbkFromUtf8(c.text)));
    EXPECT_DOUBLE_EQ(doc.GetDouble("v"), c.asDouble);
    EXPECT_EQ(doc.GetInt64("v"), c.asInt64);
    EXPECT_EQ(doc.GetInt("v"), c.asInt);
  }
}

}  // namespace
}  // namespace veltrane
