/*
 * Exercises ScriptEngine as its callers use it: code and text go in as GBK, and results are read
 * back as text, number or bool. Globals defined by one call stay for later calls on the same
 * engine, so many checks build on the lines before them. A script error costs only the call that
 * caused it, while a move or a fatal error closes the engine, and a closed engine answers with
 * empty text or false.
 */
#include "text/ScriptEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "text/Encoding.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace veltrane {
namespace {

TEST(ScriptEngine, DefinesAndRunsFunctions) {
  ScriptEngine engine;
  ASSERT_TRUE(engine.IsOpen());
  // The language name is matched without regard to case and only JavaScript names pass here;
  // VBScript is refused by the return value, and the engine stays usable.
  EXPECT_TRUE(engine.SetLanguage("JScript"));
  EXPECT_TRUE(engine.SetLanguage("javascript"));
  EXPECT_FALSE(engine.SetLanguage("VBScript"));
  // %u takes exactly four hex digits, so in "%u4E2Db" the b remains a letter although it is a hex
  // digit too.
  EXPECT_TRUE(engine.ExecuteStatement("function xx(){var x='a%u4E2Db';return unescape(x);}"));
  EXPECT_EQ(engine.RunText("xx"), SysText("a中b"));
  // AddCode runs the code at global level: count is set at once, and twice reads it when it is
  // called later.
  EXPECT_TRUE(engine.AddCode("var count = 2; function twice(){ return count * 2; }"));
  EXPECT_EQ(engine.RunNumber("twice"), 4);
  EXPECT_TRUE(engine.Run("twice"));
  EXPECT_FALSE(engine.Run("missing"));
  // Run needs a function under that name; the mere existence of a global is not enough.
  EXPECT_FALSE(engine.Run("count")) << "a global that is no function";
  EXPECT_EQ(engine.RunText("missing"), "");
}

TEST(ScriptEngine, EvalKeepsGlobalsAndGivesCompletionValues) {
  ScriptEngine engine;
  EXPECT_TRUE(engine.Eval("var da={}"));
  EXPECT_EQ(engine.EvalText("var da={}"), "") << "a var statement has no value";
  // Works on the da created by the first Eval, so the order of these lines matters.
  EXPECT_TRUE(engine.Eval("da.item={title:'\\u624B\\u673A', n:42, ok:true, none:null}"));
  EXPECT_EQ(engine.EvalText("da.item.title"), SysText("手机"));
  EXPECT_EQ(engine.EvalNumber("da.item.n"), 42);
  EXPECT_EQ(engine.EvalText("da.item.n"), "42");
  EXPECT_EQ(engine.EvalText("JSON.stringify(da.item)"),
            SysText("{\"title\":\"手机\",\"n\":42,\"ok\":true,\"none\":null}"));
  EXPECT_TRUE(engine.EvalBool("da.item.ok"));
  EXPECT_EQ(engine.EvalText("da.item.ok"), "true");
  EXPECT_FALSE(engine.EvalBool("da.item.missing != null"));
  // A loop's value is that of the last statement run in it, here the final assignment to ary. Keys
  // come in the order in which they were defined.
  EXPECT_EQ(engine.EvalText("var ary=''; for (var key in da.item) {ary=ary+ key+','; }"),
            "title,n,ok,none,");
  EXPECT_EQ(engine.EvalText(SysText("da.name='京东'")), SysText("京东")) << "GBK in and out";
}

TEST(ScriptEngine, ReadingRules) {
  struct Case {
    const char* name;
    std::string code;
    std::string text;
    double number;
    bool boolean;
  };
  // Null and undefined read as empty text, unlike String() in script, which would give their
  // names. A number reading that comes out as NaN gives 0, so [1,2,3] and 'abc' read as 0. The
  // bool column is script truthiness. The parentheses around {} make it an object and not an empty
  // block.
  const std::vector<Case> cases = {
      {"undefined", "undefined", "", 0, false},
      {"null", "null", "", 0, false},
      {"number", "0.5", "0.5", 0.5, true},
      {"numeric text", "'12'", "12", 12, true},
      {"other text", "'abc'", "abc", 0, true},
      {"empty text", "''", "", 0, false},
      {"NaN", "0/0", "NaN", 0, false},
      {"array", "[1,2,3]", "1,2,3", 0, true},
      {"object", "({})", "[object Object]", 0, true},
      {"false", "false", "false", 0, false},
  };
  ScriptEngine engine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine.EvalText(c.code), c.text);
    EXPECT_EQ(engine.EvalNumber(c.code), c.number);
    EXPECT_EQ(engine.EvalBool(c.code), c.boolean);
  }
}

// Whatever a statement does wrong, the caller gets an empty reading and the
// engine goes on working.
TEST(ScriptEngine, FailuresReadEmptyAndLeaveTheEngineUsable) {
  // No da exists in this engine, so the second row fails on its very first name.
  const std::vector<std::string> bad = {
      "var x = ;",                          // syntax error
      "da.item.title",                      // member read on undefined
      "throw new Error('x')",               // a throw
      "function f(){return 1 + f();} f()",  // runaway recursion
      "'\\u",                               // unterminated literal
      std::string("\x81", 1),               // broken GBK
  };
  ScriptEngine engine;
  // A global set before the failures; reading 7 after each of them shows that the engine's state
  // survives.
  ASSERT_TRUE(engine.AddCode("var kept = 7;"));
  for (const auto& code : bad) {
    SCOPED_TRACE(code);
    EXPECT_EQ(engine.EvalText(code), "");
    EXPECT_EQ(engine.EvalNumber(code), 0);
    EXPECT_FALSE(engine.EvalBool(code));
    EXPECT_FALSE(engine.AddCode(code));
    EXPECT_EQ(engine.EvalNumber("kept"), 7);
  }
  EXPECT_TRUE(engine.IsOpen());

  // Reading as text or number runs the value's own toString, which may throw.
  const std::string throwing = "({toString:function(){throw 1;}})";
  EXPECT_EQ(engine.EvalText(throwing), "");
  EXPECT_EQ(engine.EvalNumber(throwing), 0);
  // An object is true without any conversion, so the throwing toString is not called for a bool.
  EXPECT_TRUE(engine.EvalBool(throwing));
}

TEST(ScriptEngine, SurrogatePairsComeBackWholeAndLoneOnesAsQuestionMarks) {
  ScriptEngine engine;
  EXPECT_EQ(engine.EvalText("'a\\uD800b'"), "a?b") << "lone surrogate";
  EXPECT_EQ(engine.EvalText("'\\uD83D\\uDE00x'"), SysText("😀x")) << "a pair is one character";
  // Every length of system text goes in and comes back unchanged.
  const std::string text = SysText("a表😷𝄞");
  ASSERT_TRUE(engine.SetGlobalText("t", text));
  EXPECT_EQ(engine.EvalText("t"), text);
  // Length counts UTF-16 units: 1 + 1 + 2 + 2 = 6, although the GBK text has 11 bytes.
  EXPECT_EQ(engine.EvalNumber("t.length"), 6) << "a, 表 and two surrogate pairs";
  EXPECT_EQ(engine.EvalText("'" + text + "'"), text) << "and as code";
  // Units 2 and 3 are the two halves of 😷, U+1F637, whose surrogate pair is D83D DE37.
  EXPECT_TRUE(engine.EvalBool("t.charAt(2) + t.charAt(3) === '\\uD83D\\uDE37'"));
}

TEST(ScriptEngine, EnginesAreSeparate) {
  ScriptEngine a;
  ScriptEngine b;
  ASSERT_TRUE(a.Eval("var da={n:1}"));
  ASSERT_TRUE(b.Eval("var da={n:2}"));
  EXPECT_EQ(a.EvalNumber("da.n"), 1);
  EXPECT_EQ(b.EvalNumber("da.n"), 2);

  // The heap goes over with its globals, so da.n is still 1 in the new owner.
  ScriptEngine moved = std::move(a);
  EXPECT_EQ(moved.EvalNumber("da.n"), 1);
  EXPECT_FALSE(a.IsOpen());  // NOLINT(bugprone-use-after-move): a moved-from engine is closed
  EXPECT_EQ(a.EvalText("1"), "");
}

TEST(ScriptEngine, EnginesRunOnSeveralThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so the slots do not move while they are written. Each thread
  // writes only its own slot, and the slots are read after the joins, which is why no lock is
  // needed.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 20; ++i) {
        ScriptEngine engine;
        // Each engine gets its own number, for example 205 for thread 2 and round 5, so a value
        // leaking from another engine would show.
        engine.Eval("var da=" + std::to_string(t * 100 + i));
        if (engine.EvalNumber("da") != t * 100 + i) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

TEST(ScriptEngine, GlobalTextsArriveAsStringValues) {
  ScriptEngine engine;
  // The text holds what would break a quoted literal: line breaks, both quotes, a backslash and a
  // zero byte. The final FF is no GBK character and comes back as "?".
  const std::string text = SysText("天猫\r\n'\"\\") + std::string("\0end", 4) + "\xFF";
  ASSERT_TRUE(engine.SetGlobalText("t", text));
  EXPECT_EQ(engine.EvalText("typeof t"), "string");
  EXPECT_EQ(engine.EvalNumber("t.length"), 12) << "2 + 2 + 3 + 4 characters and one '?'";
  EXPECT_EQ(engine.EvalText("t"), SysText("天猫\r\n'\"\\") + std::string("\0end", 4) + "?");
  // Run as code, this text would create a global named pwned.
  ASSERT_TRUE(engine.SetGlobalText("t", "pwned=1"));
  EXPECT_EQ(engine.EvalText("typeof pwned"), "undefined") << "the text never runs";
  // The global is an ordinary deletable property, so a caller can remove it again.
  EXPECT_TRUE(engine.Eval("delete t"));
  EXPECT_EQ(engine.EvalText("typeof t"), "undefined");
  // The move closes engine, and the next line shows that a closed engine refuses the text.
  ScriptEngine closed = std::move(engine);
  EXPECT_FALSE(engine.SetGlobalText("t", "x"));
}

TEST(ScriptEngine, FatalErrorClosesTheEngineWithoutAborting) {
#if defined(__SANITIZE_ADDRESS__)
  // A heap that hit a fatal error is left allocated on purpose.
  __lsan::ScopedDisabler keepLeakCheckQuiet;
#endif
  ScriptEngine engine;
  ASSERT_TRUE(engine.Eval("var da=1"));
  // The trigger comes back with false instead of ending the process, and from then on the engine
  // counts as closed.
  EXPECT_FALSE(engine.TriggerFatalErrorForTesting());
  EXPECT_FALSE(engine.IsOpen());
  EXPECT_EQ(engine.EvalText("1"), "");
  EXPECT_FALSE(engine.AddCode("var x=1;"));
  ScriptEngine next;
  EXPECT_EQ(next.EvalNumber("6*7"), 42) << "other engines are unaffected";
}

// A script (or data) that would fill memory stops at the heap's budget: the
// call fails like any script error and the engine goes on working.
TEST(ScriptEngineBudget, AHeapThatWouldPassItsBudgetFailsTheCallOnly) {
  ScriptEngine engine;
  ASSERT_TRUE(engine.IsOpen());
  // The array is a global, so all its items stay reachable and the collector cannot free them
  // while the loop runs.
  EXPECT_FALSE(engine.Eval("var a = []; for (var i = 0; i < 1e9; i++) a.push('item ' + i);"));
  EXPECT_TRUE(engine.IsOpen());
  // Drops the only reference to the array, so that its memory can be reclaimed.
  EXPECT_TRUE(engine.Eval("a = null;"));
  EXPECT_EQ(engine.EvalNumber("6 * 7"), 42);
}

}  // namespace
}  // namespace veltrane
