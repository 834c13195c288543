#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

class ScriptEngine;

// One JSON value kept inside a script engine (ScriptEngine, Duktape) in the
// global variable "da", read and changed by short statements built from
// fixed pieces and the caller's path. The Tmall probe loads a page's item
// data with Parse and reads it with GetText and GetObject + ToText.
//
// Paths are member paths in the engine's own syntax ("item.title",
// "skuCore.sku2info['0'].quantity", "[0].name"), checked by ScriptPath: a
// path can only name members to read or write, never call or compute
// anything; a path that is not such a chain fails like a statement the
// engine cannot run. Texts that become values (SetText without asJson, Push,
// SetElement and SetRoot without raw, and the text given to Parse) go in as
// ScriptLiteral string literals, so they are taken as data whatever they
// hold. Two kinds of argument are script code on purpose and run in this
// object's engine as written: the expression of SetEval and a value given
// with raw set. Never pass text from outside through them.
//
// Results: text (GBK), a double or a boolean; a statement that fails gives
// empty text, 0 or false, and a setter that fails leaves the value as it
// was. Nothing throws. A missing member, or one below a missing member,
// reads as empty text / 0 / false.
//
// Engines: every object holds its value in an engine of its own, made when
// the value is first needed there. A new object (Init) holds the empty
// object and has no engine yet; Parse makes a fresh one. GetObject and
// GetElementObject hand out an object that keeps the member's JSON text and
// makes its engine only for an operation other than ToText, which answers
// with that text. A heap costs more than a small check, and the Tmall probe
// reads each member it takes that way with ToText alone. An object made by
// Copy shares the engine of its source through a shared_ptr (Copy makes the
// engine first if need be); the engine lives as long as any object or
// GetEngine caller holds it. When no engine can be made, every operation
// gives its failure result.
//
// An engine in which only Parse and reads ran is not destroyed with its
// last object: its value goes back to the empty object and a later object,
// on any thread, takes it as a fresh one (a few are kept for the process). An engine that saw a
// write, a caller's code or GetEngine is destroyed, as it may hold state
// beyond the value.
//
// Threads: an object, its copies and its engine are made, used and
// destroyed on one thread. Different objects may live on different threads.
// Movable; a moved-from object has no engine. Not copyable except through
// Copy, which shares the engine rather than the value.
class ScriptJson {
 public:
  // Type codes of GetType, also taken by Reset.
  static constexpr int kTypeNull = 0;  // null, undefined or a missing member
  static constexpr int kTypeBoolean = 1;
  static constexpr int kTypeNumber = 2;
  static constexpr int kTypeObject = 4;
  static constexpr int kTypeArray = 5;
  static constexpr int kTypeString = 6;
  static constexpr int kTypeOther = -1;  // anything else, or a path that cannot be read

  // Texts handed to Parse above this size are refused (Parse gives 0): the
  // literal that carries a text into the engine can be six times its size,
  // and item data is far smaller.
  static constexpr size_t kMaxParseTextBytes = 16u << 20;
  // JSON text nested deeper than this is refused wherever it would be
  // parsed (Parse, SetText with asJson): the engine parses by recursion on
  // the calling thread's stack without watching how much is left, and a
  // worker's 128 KiB end a little below 800 levels. Item data is a few
  // levels deep.
  static constexpr size_t kMaxParseDepth = 64;

  // Init: the empty object; its engine is made at first use.
  ScriptJson();
  // Destroy: drops this object's reference to its engine.
  ~ScriptJson();
  ScriptJson(ScriptJson&& other) noexcept;
  ScriptJson& operator=(ScriptJson&& other) noexcept;
  ScriptJson(const ScriptJson&) = delete;
  ScriptJson& operator=(const ScriptJson&) = delete;

  // A second object on the same engine: changes through either are seen by
  // both, until one of them runs Parse (which gives it a fresh engine).
  [[nodiscard]] ScriptJson Copy() const;

  // Replaces the engine by a new one that has the JSON script and the empty
  // object as value, made now. False (and no engine) when it cannot be made.
  bool CreateEngine();

  // Fresh engine, then `text` (GBK JSON) as the value. 1 (true) when the
  // value is then neither null nor undefined. Text that is not JSON, is
  // nested deeper than kMaxParseDepth, or exceeds kMaxParseTextBytes leaves
  // the value undefined and gives false. An object without an engine stays
  // without one.
  bool Parse(std::string_view text);

  // The whole value as JSON text; empty when the value is undefined (also
  // after a failed Parse).
  [[nodiscard]] std::string ToText() const;

  // Sets the member at `path` to `value` as a string; with asJson, `value`
  // is JSON text (empty counts as "{}") and the member gets the parsed
  // value, or stays as it was when the text is not JSON or nests deeper
  // than kMaxParseDepth. False when the statement fails.
  bool SetText(std::string_view path, std::string_view value, bool asJson = false);
  // Sets the member at `path` to eval(expression). `expression` is script
  // code: never outside text.
  bool SetEval(std::string_view path, std::string_view expression);
  bool SetNumber(std::string_view path, double number);

  // The member as a number (the engine's Number(); 0 for none).
  [[nodiscard]] double GetNumber(std::string_view path) const;
  // The member as JSON text; empty for a missing member.
  [[nodiscard]] std::string GetJson(std::string_view path) const;
  // The member as text (a string as it is, a number in the engine's decimal
  // form, true/false, an array's elements joined by ","); with asJson as
  // JSON text. The path may start with "["; an empty path gives empty text
  // (ToText reads the whole value).
  [[nodiscard]] std::string GetText(std::string_view path, bool asJson = false) const;
  // A new object holding a copy of the member (a path may start with "[").
  // A missing member gives an object whose value is undefined (ToText
  // empty).
  [[nodiscard]] ScriptJson GetObject(std::string_view path) const;
  // Number of members or elements of the value at `path` (the whole value
  // when empty; a path may start with "["): the count of a for-in walk less
  // the two prototype members it always visits. So null, undefined and a
  // missing member give -2, a number 0, and a path that cannot be read
  // (below a missing member, refused) 0.
  [[nodiscard]] int GetCount(std::string_view path = {}) const;

  // Makes the value at `path` (the whole value when empty) an array unless
  // it is one, and appends `value` as a string, or with raw as the value of
  // the script expression `value`.
  bool Push(std::string_view value, std::string_view path = {}, bool raw = false);
  // As GetObject, for element `index` of the array at `path`.
  [[nodiscard]] ScriptJson GetElementObject(std::int64_t index, std::string_view path = {}) const;
  // Element `index` of the array at `path` as text, or with asJson as JSON.
  [[nodiscard]] std::string GetElement(std::int64_t index, std::string_view path = {},
                                       bool asJson = false) const;
  // Sets element `index` of the whole value to `value` as a string, or with
  // raw to the value of the script expression `value`.
  bool SetElement(std::int64_t index, std::string_view value, bool raw = false);
  // Removes element `index` of the whole value, which must be an array.
  bool RemoveAt(std::int64_t index);
  // Removes element i of the array at base, where base is the path's text
  // before its first "[" and i the whole number between that "[" and the
  // next "]"; anything after that "]" is not read ("m[1][0]" removes element
  // 1 of m). False, and nothing changed, when the path has no such bracket,
  // the bracket holds anything but a whole number, or base is no array.
  bool RemoveAtPath(std::string_view path);
  bool Delete(std::string_view path);
  // 0 or 4: the empty object; 5: the empty array; other codes change nothing.
  void Reset(int typeCode);
  // The whole value becomes `value` as a string, or with raw the value of
  // the script expression `value`.
  bool SetRoot(std::string_view value, bool raw = false);
  // True when the member exists and is neither null nor undefined.
  [[nodiscard]] bool Has(std::string_view path) const;
  // Replaces `keys` by the member names of the value at `path` (the whole
  // value when empty; a path may start with "[") in the engine's order;
  // returns their number. The names come from one comma-separated list out
  // of which every "toJSONString," and then every "parseJSON," is cut, so a
  // name holding a comma comes back split at it, and one ending in either
  // prototype name loses that part and is joined to the next name.
  int GetKeys(std::vector<std::string>& keys, std::string_view path = {}) const;
  // Type code of the value at `path` (the whole value when empty).
  [[nodiscard]] int GetType(std::string_view path = {}) const;
  // The whole value becomes the empty object.
  bool ClearRoot();
  // Another reference to this object's engine (empty when it has none).
  [[nodiscard]] std::shared_ptr<ScriptEngine> GetEngine() const;

  // Engines kept for the next objects to take.
  [[nodiscard]] static size_t ShelvedEnginesForTesting();

 private:
  // What the object holds while it has no engine.
  enum class Pending {
    kNothing,      // no value to make an engine for: moved from, or no engine could be made
    kEmptyObject,  // the empty object, as Init leaves it
    kJsonText,     // the value that Parse(pendingText_) gives
  };

  explicit ScriptJson(std::shared_ptr<ScriptEngine> engine);

  // The engine, made now when the value is still pending; null when there
  // is none. Reads make it too, so it is const.
  ScriptEngine* Engine() const;
  // CreateEngine for const reads that make the pending engine: an engine
  // from the shelf when there is one.
  bool MakeEngine() const;
  // The engine for an operation that may leave state in it besides the
  // value: it will not go back on the shelf.
  ScriptEngine* WritableEngine() const;
  // Makes a fresh engine and parses `text` into it, as Parse does.
  bool ParseIntoNewEngine(std::string_view text) const;
  // A new object that holds a copy of the value that `reader` reads in this
  // engine (undefined when the reader is refused or reads nothing).
  [[nodiscard]] ScriptJson ObjectFromReader(const std::optional<std::string>& reader) const;

  // Made at first use, so these change in const reads; one thread only.
  mutable std::shared_ptr<ScriptEngine> engine_;
  mutable Pending pending_ = Pending::kEmptyObject;
  mutable std::string pendingText_;
};

}  // namespace veltrane
