#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace veltrane {

// One JavaScript engine (ECMAScript 5.1, Duktape) with its own heap: the
// stand-in for the script control that the JSON value store and a few text
// routines hand work to.
//
// Texts cross the boundary as system text: code, statements and function
// names go in as GBK and are converted for the engine; results read as text
// come back as GBK ("?" for a character GBK lacks, also for a lone
// surrogate). Results can be read as text, as a number or as a boolean:
//   text:    undefined and null read as empty text; anything else as the
//            engine's String(value) ("true", "42", "0.5", "[object Object]",
//            an array as its elements joined by ","; a Date in the engine's
//            own form, not the one a Windows script control gives).
//   number:  the engine's Number(value); a value with no numeric reading
//            (NaN, undefined, a non-numeric text) reads as 0.
//   boolean: the engine's Boolean(value).
//
// Failures: code that does not compile, throws, or names no function reads
// as empty text, 0 or false and leaves the engine usable; nothing throws and
// nothing aborts the process. Every call into the engine runs protected, and
// the engine's fatal-error handler, which should never be reached, leaves
// the call by a jump back to it: the call fails, the engine is marked broken
// (every later call fails at once) and its heap is left allocated, because a
// heap that hit a fatal error is in no state to be torn down.
// There is no execution time limit: a script that loops for ever holds the
// calling thread (the engine as packaged has no time-out hook). Memory is
// bounded: a heap holds at most kHeapBudgetBytes, and a call that needs more
// fails like a script error, leaving the engine usable.
//
// Threads: an engine is created, used and destroyed on one thread; callers
// that need to share one (copies of a JSON value store) hold it through a
// shared_ptr on that thread. Different engines may run on different threads
// at the same time. Movable, not copyable; a moved-from engine is closed.
class ScriptEngine {
 public:
  static constexpr size_t kHeapBudgetBytes = 32u << 20;

  // Creates the heap. When that fails the engine is closed (IsOpen() false)
  // and every call fails.
  ScriptEngine();
  ~ScriptEngine();
  ScriptEngine(ScriptEngine&& other) noexcept;
  ScriptEngine& operator=(ScriptEngine&& other) noexcept;
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // True while the engine can run code: its heap exists and has not hit a
  // fatal error.
  [[nodiscard]] bool IsOpen() const;

  // Selects the script language. "JScript" and "JavaScript" (any letter
  // case) are accepted and change nothing (the engine runs JavaScript from
  // the start); any other language is refused with false.
  bool SetLanguage(std::string_view language);

  // Runs `code` as a program at global scope, so its functions and `var`s
  // become globals. False when it does not compile or throws; what ran
  // before the throw stays defined.
  bool AddCode(std::string_view code);

  // Runs one statement at global scope (callers define functions with it).
  // The same as Eval with the value discarded.
  bool ExecuteStatement(std::string_view statement);

  // Calls the global function `functionName` without arguments; false when
  // there is no such function or it throws. The Text/Number/Bool forms give
  // its return value read as described above.
  bool Run(std::string_view functionName);
  [[nodiscard]] std::string RunText(std::string_view functionName);
  [[nodiscard]] double RunNumber(std::string_view functionName);
  [[nodiscard]] bool RunBool(std::string_view functionName);

  // Evaluates an expression or statements as eval code at global scope (a
  // `var` becomes a global). The value is the completion value, as eval()
  // gives it: "var a=1" gives undefined, "a=2" gives 2, "x.y" gives the
  // member. The Text/Number/Bool forms read it as described above.
  bool Eval(std::string_view code);
  [[nodiscard]] std::string EvalText(std::string_view code);
  [[nodiscard]] double EvalNumber(std::string_view code);
  [[nodiscard]] bool EvalBool(std::string_view code);

  // Sets the global variable `name` (ASCII) to `text` (GBK) as a string
  // value. Nothing is compiled: a large text goes in as data for the price
  // of one conversion, where a string literal of it would be built, escaped
  // and compiled. False when the engine is closed or out of memory.
  bool SetGlobalText(std::string_view name, std::string_view text);

  // Raises the engine's fatal error from inside a guarded call, for tests of
  // the way out. Afterwards the engine is closed. Returns false.
  bool TriggerFatalErrorForTesting();

 private:
  struct Heap;
  enum class ReadAs { kNothing, kText, kNumber, kBool };
  struct Result {
    bool ok = false;
    std::string text;
    double number = 0;
    bool boolean = false;
  };
  enum class Action { kProgram, kEval, kCall, kSetGlobal, kFatal };

  // Runs `action` on `gbkCode` (for kSetGlobal: the text, and `name` the
  // variable), protected, and reads the value as `readAs` asks.
  Result Execute(Action action, std::string_view gbkCode, ReadAs readAs,
                 std::string_view name = {});

  std::unique_ptr<Heap> heap_;
};

}  // namespace veltrane
