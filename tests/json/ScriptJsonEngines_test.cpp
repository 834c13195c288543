// When a ScriptJson makes its engines: not before a value needs one. These
// tests hold the lazy object to the results an object with its engine made
// at once gives, for the states that skip the engine: a new object, a member
// handed out by GetObject and read with ToText, and the text that Parse
// hands to the engine as a string value.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "json/ScriptJson.h"
#include "json/ScriptLiteral.h"
#include "text/Encoding.h"
#include "text/ScriptEngine.h"

namespace veltrane {
namespace {

// The member at `path` as GetObject + ToText reads it, and as it reads once
// the member's engine exists (GetEngine makes it).
struct MemberTexts {
  std::string lazy;
  std::string engine;
};

MemberTexts ReadMember(const ScriptJson& json, const std::string& path) {
  MemberTexts texts;
  texts.lazy = json.GetObject(path).ToText();
  ScriptJson member = json.GetObject(path);
  EXPECT_NE(member.GetEngine(), nullptr);
  texts.engine = member.ToText();
  return texts;
}

// What Parse gave before texts went in as string values: the text as a
// string literal in the code that parses it.
std::string ParsedThroughLiteral(std::string_view text) {
  ScriptJson json;
  std::string code = "var da=undefined;da=JSON.parse(";
  AppendScriptLiteral(code, text);
  code += ')';
  auto engine = json.GetEngine();
  (void)engine->AddCode(code);
  return engine->EvalText("JSON.stringify(da)");
}

std::string ParsedThroughParse(std::string_view text) {
  ScriptJson json;
  (void)json.Parse(text);
  return json.ToText();
}

TEST(ScriptJsonEngines, ANewObjectActsAsTheEmptyObject) {
  ScriptJson json;
  EXPECT_EQ(json.ToText(), "{}");
  EXPECT_EQ(json.GetType(), ScriptJson::kTypeObject);
  EXPECT_EQ(json.GetCount(), 0);
  EXPECT_EQ(json.GetText("a"), "");
  EXPECT_FALSE(json.Has("a"));
  EXPECT_NE(json.GetEngine(), nullptr);

  ScriptJson written;
  EXPECT_TRUE(written.SetNumber("n", 42));
  EXPECT_EQ(written.ToText(), "{\"n\":42}");

  ScriptJson source;
  ScriptJson copy = source.Copy();
  ASSERT_NE(copy.GetEngine(), nullptr);
  EXPECT_EQ(copy.GetEngine(), source.GetEngine()) << "a copy of a new object shares its engine";
  EXPECT_TRUE(copy.SetText("s", "x"));
  EXPECT_EQ(source.ToText(), "{\"s\":\"x\"}");

  ScriptJson moved;
  ScriptJson holder = std::move(moved);
  EXPECT_EQ(moved.GetEngine(), nullptr) << "moved from before its engine was made";
  EXPECT_FALSE(moved.Parse("{}"));
  EXPECT_EQ(holder.ToText(), "{}");
}

TEST(ScriptJsonEngines, AMemberMakesItsEngineForAnythingButToText) {
  ScriptJson json;
  ASSERT_TRUE(json.Parse("{\"o\":{\"a\":[1,2]},\"n\":7,\"s\":\"t\"}"));
  ScriptJson member = json.GetObject("o");
  EXPECT_EQ(member.ToText(), "{\"a\":[1,2]}");
  EXPECT_EQ(member.GetCount("a"), 2);
  EXPECT_TRUE(member.SetNumber("b", 3));
  EXPECT_EQ(member.ToText(), "{\"a\":[1,2],\"b\":3}") << "changes show once the engine holds it";
  EXPECT_EQ(json.GetJson("o"), "{\"a\":[1,2]}") << "and never reach the source";

  ScriptJson number = json.GetObject("n");
  ScriptJson copy = number.Copy();
  EXPECT_EQ(copy.GetEngine(), number.GetEngine());
  EXPECT_TRUE(copy.SetRoot("8", true));
  EXPECT_EQ(number.ToText(), "8");

  ScriptJson inner = json.GetObject("o").GetObject("a");
  EXPECT_EQ(inner.ToText(), "[1,2]");
  EXPECT_EQ(json.GetObject("o").GetElementObject(1, "a").ToText(), "2");

  ScriptJson missing = json.GetObject("missing");
  EXPECT_EQ(missing.ToText(), "");
  EXPECT_EQ(missing.GetType(), ScriptJson::kTypeNull);
  EXPECT_TRUE(missing.Parse("[1]")) << "a missing member's object still takes a value";
  EXPECT_EQ(missing.ToText(), "[1]");

  ScriptJson taken = json.GetObject("s");
  ScriptJson holder = std::move(taken);
  EXPECT_EQ(taken.ToText(), "");
  EXPECT_EQ(taken.GetEngine(), nullptr);
  EXPECT_EQ(holder.ToText(), "\"t\"");
}

TEST(ScriptJsonEngines, AMemberReadsTheSameWithOrWithoutItsEngine) {
  // Every character of the basic plane, in member names and in texts, in
  // blocks; numbers of every kind; nesting as deep as the engine prints.
  ScriptJson json;
  ASSERT_TRUE(json.Parse("{}"));
  constexpr char32_t kBlock = 2048;
  for (char32_t first = 1; first < 0x10000; first += kBlock) {
    std::u16string text;
    for (char32_t c = first; c < first + kBlock && c < 0x10000; ++c)
      text.push_back(static_cast<char16_t>(c));
    std::string code = "da.b={};da.b[";
    AppendScriptLiteral(code, std::u16string_view(text).substr(0, 64));
    code += "]=";
    AppendScriptLiteral(code, text);
    code += ";da.b.all=";
    AppendScriptLiteral(code, text);
    ASSERT_TRUE(json.GetEngine()->Eval(code));
    MemberTexts texts = ReadMember(json, "b");
    SCOPED_TRACE(static_cast<std::uint32_t>(first));
    EXPECT_EQ(texts.lazy, texts.engine);
    EXPECT_FALSE(texts.lazy.empty());
  }
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::uint64_t> bits;
  // 53165205877497296 prints as a decimal that reads back as its neighbour.
  std::vector<double> numbers = {0.0,
                                 -0.0,
                                 1e21,
                                 1e-7,
                                 123456789012345680000.0,
                                 5e-324,
                                 1.7976931348623157e308,
                                 0.1,
                                 -1580739748000.0,
                                 9007199254740992.0,
                                 9007199254740993.0,
                                 53165205877497296.0,
                                 1e300 * 1e10,
                                 45.9};
  std::uniform_real_distribution<double> exponent(-30, 16);
  for (int i = 0; i < 500; ++i) {
    std::uint64_t word = bits(random);
    double value;
    std::memcpy(&value, &word, sizeof value);
    numbers.push_back(value);
    numbers.push_back((word & 1 ? -1 : 1) * std::pow(10.0, exponent(random)));
    numbers.push_back(static_cast<double>(word >> 11));
    numbers.push_back(static_cast<double>(word % 100000) / 100);
  }
  for (double number : numbers) {
    ASSERT_TRUE(json.SetNumber("n", number));
    MemberTexts texts = ReadMember(json, "n");
    EXPECT_EQ(texts.lazy, texts.engine) << number;
  }
  // A GBK character whose second byte is a backslash, before a number that
  // only the engine reads right.
  ASSERT_TRUE(json.GetEngine()->Eval("da.g={s:'\\u6d6a\\u8aa0',n:53165205877497296}"));
  ASSERT_NE(json.GetText("g.s").find('\\'), std::string::npos);
  MemberTexts gbk = ReadMember(json, "g");
  EXPECT_EQ(gbk.lazy, gbk.engine);
  constexpr int kMost = static_cast<int>(ScriptJson::kMaxParseDepth);
  for (int depth : {kMost - 1, kMost, kMost + 1, kMost + 2, 1000}) {
    SCOPED_TRACE(depth);
    ASSERT_TRUE(json.GetEngine()->Eval("var a=1; for (var i=1;i<" + std::to_string(depth) +
                                       ";i++) a=(i%2?[a]:{k:a}); da.deep=a; a=null"));
    MemberTexts texts = ReadMember(json, "deep");
    EXPECT_EQ(texts.lazy, texts.engine);
  }
  for (const char* code :
       {"da.f=function(){}", "da.f=undefined", "da.f=null", "da.f=new Date(0)",
        "da.f=[undefined,function(){},NaN]", "da.f={toJSON:function(){return 'x'}}"}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(json.GetEngine()->Eval(code));
    MemberTexts texts = ReadMember(json, "f");
    EXPECT_EQ(texts.lazy, texts.engine);
  }
}

TEST(ScriptJsonEngines, ParseReadsTextsAsALiteralOfThemWouldGive) {
  std::vector<std::string> texts = {
      "",
      "null",
      "{\"a\":1}",
      SysText("{\"t\":\"天猫\\u0000\\ud800\\\"\"}"),
      "{\"t\":\"a\x81\"}",
      "\"\xD5\\\"",
      "'); pwned=1; ('",
      std::string("\"a\0b\"", 5),
      "[\"\xA1\x41\x80\xFF\xFE\x7F\"]",
  };
  // Every double-byte code GBK can hold, and every byte alone, in strings.
  std::string all = "[\"";
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      all += static_cast<char>(lead);
      all += static_cast<char>(trail);
    }
    all += "\",\"";
  }
  for (int byte = 0x80; byte <= 0xFF; ++byte) all += static_cast<char>(byte);
  all += "\"]";
  texts.push_back(all);
  // Random bytes in a string and around it, mostly JSON, often broken.
  std::mt19937 random(11);
  const std::string pieces[] = {"{",    "}",  "[",       "]",     ",",        ":",
                                "\"",   "\\", "\\u00e9", "1",     "-2.5e3",   "true",
                                "null", " ",  "\r\n",    "\"k\"", "\xB0\xA1", "\x81"};
  for (int i = 0; i < 400; ++i) {
    std::string text;
    int length = static_cast<int>(random() % 40);
    for (int k = 0; k < length; ++k) {
      if (random() % 4 == 0) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % std::size(pieces)];
      }
    }
    texts.push_back(text);
    texts.push_back("{\"s\":\"" + text + "\"}");
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_EQ(ParsedThroughParse(text), ParsedThroughLiteral(text));
  }
}

TEST(ScriptJsonEngines, TheParsedTextLeavesNothingBehind) {
  ScriptJson json;
  ASSERT_TRUE(json.Parse("{\"a\":\"b\"}"));
  EXPECT_EQ(json.GetEngine()->EvalText("typeof da__parseText"), "undefined");
  EXPECT_FALSE(json.Parse("not json"));
  EXPECT_EQ(json.GetEngine()->EvalText("typeof da__parseText"), "undefined");
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

// Takes every engine earlier uses left on the shelf (handing an
// engine out keeps it off the shelf).
void EmptyTheShelf() {
  while (ScriptJson::ShelvedEnginesForTesting() > 0) {
    ScriptJson drain;
    ASSERT_TRUE(drain.CreateEngine());
    (void)drain.GetEngine();
  }
}

// Engines go back on the shelf after Parse and reads only, and the
// next object finds such an engine as a new one would be: no value, no
// variable, nothing a use before it set.
TEST(ScriptJsonEngines, AReusedEngineKeepsNothingOfItsLastUse) {
  EmptyTheShelf();
  ASSERT_EQ(ScriptJson::ShelvedEnginesForTesting(), 0u);
  {
    ScriptJson used;
    ASSERT_TRUE(used.Parse(R"({"secret":"left behind","n":[1,2]})"));
    EXPECT_EQ(used.GetText("secret"), "left behind");
    EXPECT_EQ(used.GetObject("n").ToText(), "[1,2]");
    EXPECT_EQ(used.GetCount("n"), 2);
  }
  ASSERT_EQ(ScriptJson::ShelvedEnginesForTesting(), 1u) << "Parse and reads leave it reusable";
  ScriptJson next;
  ASSERT_TRUE(next.CreateEngine());
  EXPECT_EQ(ScriptJson::ShelvedEnginesForTesting(), 0u) << "the shelved engine was taken";
  EXPECT_EQ(next.ToText(), "{}");
  EXPECT_EQ(next.GetText("secret"), "");
  EXPECT_EQ(next.GetType(), ScriptJson::kTypeObject);
  std::shared_ptr<ScriptEngine> engine = next.GetEngine();
  EXPECT_EQ(engine->EvalText("typeof da__parseText"), "undefined");
  EXPECT_EQ(engine->EvalText("typeof get__count"), "function") << "its script is loaded";
}

TEST(ScriptJsonEngines, AnEngineThatMayHoldStateIsNeverReused) {
  struct Case {
    const char* name;
    void (*use)(ScriptJson&);
  };
  const std::vector<Case> cases = {
      {"a write through a built-in member",
       [](ScriptJson& j) { j.SetText("constructor.prototype.leak", "x"); }},
      {"a caller's expression",
       [](ScriptJson& j) { j.SetEval("leak", "Object.prototype.leak=1"); }},
      {"a raw push", [](ScriptJson& j) { j.Push("(Object.prototype.leak=1)", "", true); }},
      {"the engine handed out",
       [](ScriptJson& j) { (void)j.GetEngine()->Eval("Object.prototype.leak=1;var leak=1"); }},
      {"member names read into a global", [](ScriptJson& j) {
         std::vector<std::string> keys;
         (void)j.GetKeys(keys);
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyTheShelf();
    {
      ScriptJson used;
      ASSERT_TRUE(used.Parse(R"({"a":1})"));
      c.use(used);
    }
    EXPECT_EQ(ScriptJson::ShelvedEnginesForTesting(), 0u);
    ScriptJson next;
    ASSERT_TRUE(next.Parse(R"({"b":2})"));
    EXPECT_EQ(next.GetText("leak"), "");
    EXPECT_EQ(next.GetEngine()->EvalText("typeof leak"), "undefined");
  }
}

// A copy shares the engine: a write through the copy keeps it off the shelf.
TEST(ScriptJsonEngines, AWriteThroughACopyCounts) {
  EmptyTheShelf();
  {
    ScriptJson used;
    ASSERT_TRUE(used.Parse(R"({"a":1})"));
    ScriptJson copy = used.Copy();
    EXPECT_TRUE(copy.SetNumber("constructor.prototype.leak", 1));
  }
  EXPECT_EQ(ScriptJson::ShelvedEnginesForTesting(), 0u);
}

// One shelf serves every thread: an engine a worker used serves the next
// object wherever it is made, and threads that use engines at once each get
// one of their own.
TEST(ScriptJsonEngines, ThreadsShareTheShelfOneUserAtATime) {
  EmptyTheShelf();
  std::thread worker([] {
    ScriptJson used;
    ASSERT_TRUE(used.Parse(R"({"on":"worker"})"));
    EXPECT_EQ(used.GetText("on"), "worker");
  });
  worker.join();
  EXPECT_EQ(ScriptJson::ShelvedEnginesForTesting(), 1u);
  {
    ScriptJson here;
    ASSERT_TRUE(here.Parse(R"({"n":1})"));
    EXPECT_EQ(ScriptJson::ShelvedEnginesForTesting(), 0u) << "the worker's engine was taken";
    EXPECT_EQ(here.GetText("on"), "");
  }

  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      const std::string mine = std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        ScriptJson outer;
        ScriptJson inner;
        if (!outer.Parse(R"({"t":")" + mine + R"(","in":{"t":")" + mine + R"("}})") ||
            !inner.Parse(outer.GetObject("in").ToText()) || outer.GetText("t") != mine ||
            inner.GetText("t") != mine)
          ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int count : wrong) EXPECT_EQ(count, 0);
  EXPECT_LE(ScriptJson::ShelvedEnginesForTesting(), 4u) << "a few are kept, not one per use";
}

}  // namespace
}  // namespace veltrane
