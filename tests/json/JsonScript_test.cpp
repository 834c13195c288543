/*
 * Checks a piece of JavaScript that gives a ScriptEngine JSON support and adds helpers to its
 * built-in objects. NativeEngine loads it beside the engine's own JSON, while EngineWithoutJson
 * first removes that JSON so that the script's stringify and parse are installed. The removal has
 * to come before LoadJsonScript, because the script decides what to install when it is loaded. The
 * tests then evaluate expressions and compare the results; matching /native code/ against a
 * function's text tells the engine's functions from the script's.
 */
#include "json/JsonScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/Encoding.h"
#include "text/ScriptEngine.h"

namespace veltrane {
namespace {

// An engine that has the script on top of its own JSON object.
ScriptEngine NativeEngine() {
  // EXPECT_TRUE is needed here: ASSERT_TRUE returns without a value, which does not compile in a
  // function that returns an engine.
  ScriptEngine engine;
  EXPECT_TRUE(LoadJsonScript(engine));
  return engine;
}

// An engine without JSON and without Date.prototype.toJSON, as an old
// script engine is, so that the script's own JSON is installed.
ScriptEngine EngineWithoutJson() {
  ScriptEngine engine;
  EXPECT_TRUE(engine.Eval("JSON = undefined; delete Date.prototype.toJSON;"));
  EXPECT_TRUE(LoadJsonScript(engine));
  return engine;
}

TEST(JsonScript, LoadingGivesWhatTheWholeTextGives) {
  // The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
  // the comparison.
  for (char c : JsonScript()) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
  struct Case {
    const char* name;
    std::string setup;
  };
  const std::vector<Case> cases = {
      {"engine with JSON", ""},
      {"engine without JSON", "JSON = undefined; delete Date.prototype.toJSON;"},
      {"JSON without parse", "delete JSON.parse;"},
      {"no Date.prototype.toJSON", "delete Date.prototype.toJSON;"},
  };
  // Joins eight facts into one string, so a single comparison shows which functions exist and
  // whose stringify and parse are in place.
  const std::string probe =
      "[typeof JSON.parse, /native code/.test(String(JSON.parse)), typeof JSON.stringify,"
      " /native code/.test(String(JSON.stringify)), typeof Date.prototype.toJSON,"
      " typeof String.prototype.toJSON, typeof Object.prototype.parseJSON,"
      " typeof get__count].join()";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptEngine whole;
    ScriptEngine loaded;
    // The 1 gives Eval something to run when the setup is empty, as in the first row.
    ASSERT_TRUE(whole.Eval(c.setup + "1"));
    ASSERT_TRUE(loaded.Eval(c.setup + "1"));
    // One engine gets the text in one piece, the other goes through LoadJsonScript. Both have to
    // end up with the same functions.
    EXPECT_TRUE(whole.AddCode(JsonScript()));
    EXPECT_TRUE(LoadJsonScript(loaded));
    EXPECT_EQ(loaded.EvalText(probe), whole.EvalText(probe));
    EXPECT_EQ(loaded.EvalText("JSON.stringify(JSON.parse('{\"a\":[1,\"x\"]}'))"),
              "{\"a\":[1,\"x\"]}");
  }
  ScriptEngine dateOnly;
  ASSERT_TRUE(dateOnly.Eval("delete Date.prototype.toJSON;"));
  ASSERT_TRUE(LoadJsonScript(dateOnly));
  // The engine's own stringify calls the toJSON that the script put back. The missing milliseconds
  // prove it, since the built-in one would write 14:22:28.000Z. Month 1 in Date.UTC is February.
  EXPECT_EQ(dateOnly.EvalText("JSON.stringify([new Date(Date.UTC(2020,1,3,14,22,28))])"),
            "[\"2020-02-03T14:22:28Z\"]");
}

TEST(JsonScript, KeepsTheEnginesOwnJsonAndAddsEnumerableMembers) {
  ScriptEngine engine = NativeEngine();
  EXPECT_TRUE(engine.EvalBool("/native code/.test(String(JSON.parse))"));
  EXPECT_TRUE(engine.EvalBool("/native code/.test(String(JSON.stringify))"));
  EXPECT_FALSE(engine.EvalBool("String.prototype.hasOwnProperty('toJSON')"));
  // Both helpers are enumerable properties of Object.prototype, so a for-in loop meets them even
  // over {}. Scripts run in such an engine have to filter them out.
  EXPECT_EQ(engine.EvalText("var s=''; for (var k in {}) s += k + ','; s"),
            "toJSONString,parseJSON,");
  EXPECT_EQ(engine.EvalText("({a:[1,2]}).toJSONString()"), "{\"a\":[1,2]}");
  // Strings have parseJSON too, because String.prototype inherits from Object.prototype.
  EXPECT_EQ(engine.EvalText("'[3]'.parseJSON()[0]"), "3");
}

TEST(JsonScript, CountsMembersWithoutThePrototypeOnes) {
  ScriptEngine engine = NativeEngine();
  EXPECT_EQ(engine.EvalNumber("get__count({a:1,b:2})"), 2);
  EXPECT_EQ(engine.EvalNumber("get__count([1,2,3])"), 3);
  EXPECT_EQ(engine.EvalNumber("get__count({})"), 0);
  // The result matches a loop that meets no names on null, 0, less the two members of
  // Object.prototype. Rule out null before using the result as a count.
  EXPECT_EQ(engine.EvalNumber("get__count(null)"), -2);
}

TEST(JsonScript, ItsOwnStringifyFollowsTheStandard) {
  ScriptEngine engine = EngineWithoutJson();
  // Without this check the rows could pass on the engine's own stringify and prove nothing about
  // the script's.
  ASSERT_FALSE(engine.EvalBool("/native code/.test(String(JSON.stringify))"));
  struct Case {
    const char* name;
    std::string expression;
    std::string json;
  };
  // The expressions pass through a C++ literal and then a JavaScript one, so four backslashes here
  // make one in the string. The escapes row also expects U+007F, U+2028 and U+FEFF as escapes,
  // although JSON allows them bare. A top-level undefined has no JSON and reads back as empty
  // text.
  const std::vector<Case> cases = {
      {"object", "{a:[1,'x',true,null],b:{c:-2.5}}",
       "{\"a\":[1,\"x\",true,null],\"b\":{\"c\":-2.5}}"},
      {"empty ones", "{a:{},b:[]}", "{\"a\":{},\"b\":[]}"},
      {"own members only", "{a:1}", "{\"a\":1}"},
      {"skips undefined and functions", "{a:undefined,b:function(){},c:1}", "{\"c\":1}"},
      {"null in arrays", "[undefined,function(){},NaN,1/0]", "[null,null,null,null]"},
      {"escapes", "'q\"b\\\\c\\n\\u0001\\u007f\\u2028\\ufeff'",
       "\"q\\\"b\\\\c\\n\\u0001\\u007f\\u2028\\ufeff\""},
      {"keeps chinese", "'\\u5929'", SysText("\"天\"")},
      {"wrapper objects", "[new Number(3),new String('s'),new Boolean(false)]", "[3,\"s\",false]"},
      {"date", "new Date(Date.UTC(2020,1,3,14,22,28))", "\"2020-02-03T14:22:28Z\""},
      {"top-level undefined", "undefined", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine.EvalText("JSON.stringify(" + c.expression + ")"), c.json);
  }
  EXPECT_EQ(engine.EvalText("JSON.stringify({a:[1],b:2},null,2)"),
            "{\n  \"a\": [\n    1\n  ],\n  \"b\": 2\n}");
  // An array as second argument both selects and orders the members: c comes first and b is
  // dropped.
  EXPECT_EQ(engine.EvalText("JSON.stringify({a:1,b:2,c:3},['c','a'])"), "{\"c\":3,\"a\":1}");
  // The function is also called for the outer object, so it must hand back whatever it does not
  // change.
  EXPECT_EQ(engine.EvalText(
                "JSON.stringify({a:1,b:'x'},function(k,v){return typeof v==='number'?v*2:v})"),
            "{\"a\":2,\"b\":\"x\"}");
  EXPECT_FALSE(engine.Eval("var o={}; o.self=o; JSON.stringify(o)")) << "a cycle throws";
  EXPECT_EQ(engine.EvalText("({a:1}).toJSONString()"), "{\"a\":1}");
}

TEST(JsonScript, ItsOwnParseChecksBeforeItEvaluates) {
  ScriptEngine engine = EngineWithoutJson();
  // The engine's own parser is the reference for the good texts.
  ScriptEngine native = NativeEngine();
  ASSERT_FALSE(engine.EvalBool("/native code/.test(String(JSON.parse))"));
  const std::vector<std::string> good = {
      "{\"a\":[1,-2.5e3,true,false,null,\"x\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\"]}",
      " [ ] ",
      "{}",
      "0",
      "\"\\u2028\"",
      "[[[{\"k\":{\"l\":[1]}}]]]",
      "{\"a\":1,\"a\":2}",
  };
  for (const auto& text : good) {
    SCOPED_TRACE(text);
    // The texts hold no quote or line break; backslashes are doubled for
    // the literal.
    std::string escaped;
    for (char c : text) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::string call = "JSON.stringify(JSON.parse('" + escaped + "'))";
    EXPECT_EQ(engine.EvalText(call), native.EvalText(call));
    // Two empty results would also be equal, so this rules out that both engines failed alike.
    EXPECT_NE(engine.EvalText(call), "");
  }
  // Several of these are valid JavaScript, such as alert(1), this, (1), +1 and [1,], so a parse
  // that merely evaluated its text would accept or even run them. They have to be refused before
  // any evaluation.
  const std::vector<std::string> bad = {
      "",     "{",        "{a:1}",     "'x'",  "[1,]",          "01",         "1 2",
      "[1]x", "alert(1)", "{\"a\" 1}", "{,}",  "[,1]",          "\"\t\"",     "-",
      "1.",   ".5",       "+1",        "NaN",  "undefined",     "{\"a\":1,}", "\"\\x41\"",
      "[1]]", "{}}",      "(1)",       "this", "\"a\" + \"b\"",
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    std::string escaped;
    // The literal stands in single quotes, so the quotes of the 'x' row need a backslash. The tab
    // becomes a real tab again inside the engine, and JSON forbids that in a string.
    for (char c : text) {
      if (c == '\\')
        escaped += "\\\\";
      else if (c == '\'')
        escaped += "\\'";
      else if (c == '\t')
        escaped += "\\t";
      else
        escaped += c;
    }
    // Eval only tells that the call failed; the second expression catches the error and reads its
    // name, or yields 'no error' if the text was accepted.
    EXPECT_FALSE(engine.Eval("JSON.parse('" + escaped + "')"));
    EXPECT_EQ(
        engine.EvalText("try { JSON.parse('" + escaped + "'); 'no error' } catch (e) { e.name }"),
        "SyntaxError");
  }
  // The reviver is called for array elements as well, so the 2 inside b becomes 3.
  EXPECT_EQ(engine.EvalText("JSON.stringify(JSON.parse('{\"a\":1,\"b\":[2]}',"
                            "function(k,v){return typeof v==='number'?v+1:v}))"),
            "{\"a\":2,\"b\":[3]}");
  // Returning undefined from the reviver removes the member instead of leaving a null.
  EXPECT_EQ(engine.EvalText("JSON.stringify(JSON.parse('{\"a\":1,\"b\":2}',"
                            "function(k,v){return k==='a'?undefined:v}))"),
            "{\"b\":2}");
}

}  // namespace
}  // namespace veltrane
