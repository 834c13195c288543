#include "json/ScriptJson.h"

#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "json/JsonNesting.h"
#include "json/JsonScript.h"
#include "json/ScriptLiteral.h"
#include "json/ScriptPath.h"
#include "text/Encoding.h"
#include "text/NumberText.h"
#include "text/ScriptEngine.h"
#include "text/TextHelpers.h"

namespace veltrane {
namespace {

// The engine variable that holds the value. Every object has its own
// engine, so all of them can use the same name.
constexpr std::string_view kName = "da";

// The global that carries a text to Parse into the engine for the moment
// of the parse.
constexpr std::string_view kTextVariable = "da__parseText";

std::optional<std::string> Join(std::string_view path, PathJoin join) {
  return ScriptPath::Join(kName, path, join);
}

// A number as script source: the shortest text that reads back as the same
// double, with the engine's names for the values that have no digits.
std::string NumberSource(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  if (ec != std::errc()) return "NaN";
  return std::string(buffer, end);
}

// A caller's value as a string literal, or as script code when raw is set.
std::string ValueSource(std::string_view value, bool raw) {
  return raw ? std::string(value) : ScriptLiteral(value);
}

// True when Parse of `json`, a text the engine printed with JSON.stringify,
// prints as `json` again, so a member's ToText needs no engine. Strings do,
// and structure does as long as Parse takes it (kMaxParseDepth): a member
// too deep to parse reads as nothing with or without the engine. Numbers
// do below 2^53. Above, the
// engine may print the decimal that lies halfway between two doubles, and
// its reader takes the other one (53165205877497296 prints as
// 53165205877497300, which reads back as 53165205877497304); a text with a
// number of 16 digits or more before the point, or with an exponent, goes
// through the engine, as does one that Parse refuses for its size.
bool PrintsAsItReads(std::string_view json) {
  if (json.size() > ScriptJson::kMaxParseTextBytes ||
      JsonNestsDeeperThan(json, ScriptJson::kMaxParseDepth)) {
    return false;
  }
  bool inString = false;
  bool inFraction = false;
  int wholeDigits = 0;
  for (size_t i = 0; i < json.size(); ++i) {
    const auto c = static_cast<unsigned char>(json[i]);
    if (inString) {
      // A trail byte may be a backslash (0x5C), which escapes nothing.
      if (c == '\\') {
        ++i;
      } else if (c >= 0x81) {
        i += SystemCharLength(json.substr(i)) - 1;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c >= '0' && c <= '9') {
      if (!inFraction && ++wholeDigits >= 16) return false;
      continue;
    }
    if (c == '.') {
      inFraction = true;
      continue;
    }
    if ((c == 'e' || c == 'E') && wholeDigits > 0) return false;
    inString = c == '"';
    inFraction = false;
    wholeDigits = 0;
  }
  return true;
}

// An index as RemoveAtPath takes it: a whole number with an optional sign,
// spaces and tabs around it allowed. Anything else names no element.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  if (begin == std::string_view::npos) return std::nullopt;
  std::string_view number = text.substr(begin, end + 1 - begin);
  size_t digits = number.front() == '-' || number.front() == '+' ? 1 : 0;
  if (digits == number.size()) return std::nullopt;
  for (size_t k = digits; k < number.size(); ++k) {
    if (number[k] < '0' || number[k] > '9') return std::nullopt;
  }
  return TextToInt64(number);
}

// Engines whose uses left nothing in them but the value, kept for the next
// object: making an engine and loading its script costs more than most whole
// checks. One shelf serves every thread, one user of an engine at a time:
// a Tmall check holds its engines for a fraction of a millisecond, so a few
// cover all workers, where a shelf per worker kept two engines of about
// 190 KB on each of them.
class EngineShelf {
 public:
  static constexpr size_t kMostEngines = 4;

  ~EngineShelf() { alive_ = false; }

  // Null when the shelf is empty, or gone at the end of the process.
  static std::unique_ptr<ScriptEngine> Take() {
    if (!alive_) return nullptr;
    EngineShelf& shelf = Shelf();
    std::lock_guard lock(shelf.mutex_);
    if (shelf.engines_.empty()) return nullptr;
    std::unique_ptr<ScriptEngine> engine = std::move(shelf.engines_.back());
    shelf.engines_.pop_back();
    return engine;
  }
  // Keeps the engine when there is room; else it is destroyed.
  static void Put(std::unique_ptr<ScriptEngine> engine) {
    if (!alive_) return;
    EngineShelf& shelf = Shelf();
    std::lock_guard lock(shelf.mutex_);
    if (shelf.engines_.size() >= kMostEngines) return;
    shelf.engines_.push_back(std::move(engine));
  }
  static size_t Count() {
    if (!alive_) return 0;
    EngineShelf& shelf = Shelf();
    std::lock_guard lock(shelf.mutex_);
    return shelf.engines_.size();
  }

 private:
  static EngineShelf& Shelf() {
    static EngineShelf shelf;
    return shelf;
  }
  // Trivially destroyed, so that it still reads false after the shelf is
  // gone and an object destroyed later finds no shelf.
  static std::atomic<bool> alive_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<ScriptEngine>> engines_;  // guarded by mutex_
};

std::atomic<bool> EngineShelf::alive_ = true;

// Deletes an engine when the last object lets go of it, or puts it back on
// the shelf when nothing but Parse and reads ran in it: those change only
// the value, which goes back to the empty object here, so the next user
// finds the engine as a new one would be. Anything else (a write, which can
// reach the built-in objects through their members, a caller's own code,
// the engine handed out) may leave state behind, and such an engine is
// never used again.
struct EngineReturn {
  bool reusable = true;

  void operator()(ScriptEngine* released) const {
    std::unique_ptr<ScriptEngine> engine(released);
    if (!reusable || !engine->IsOpen()) return;
    if (!engine->Eval(std::string(kName) + "={}")) return;
    EngineShelf::Put(std::move(engine));
  }
};

}  // namespace

ScriptJson::ScriptJson() = default;

ScriptJson::ScriptJson(std::shared_ptr<ScriptEngine> engine)
    : engine_(std::move(engine)), pending_(Pending::kNothing) {}

ScriptJson::~ScriptJson() = default;

ScriptJson::ScriptJson(ScriptJson&& other) noexcept
    : engine_(std::move(other.engine_)),
      pending_(std::exchange(other.pending_, Pending::kNothing)),
      pendingText_(std::move(other.pendingText_)) {}

ScriptJson& ScriptJson::operator=(ScriptJson&& other) noexcept {
  if (this != &other) {
    engine_ = std::move(other.engine_);
    pending_ = std::exchange(other.pending_, Pending::kNothing);
    pendingText_ = std::move(other.pendingText_);
  }
  return *this;
}

ScriptJson ScriptJson::Copy() const {
  // The copy must see the source's later changes, so both need the one
  // engine now.
  (void)Engine();
  return ScriptJson(engine_);
}

ScriptEngine* ScriptJson::Engine() const {
  switch (pending_) {
    case Pending::kNothing:
      break;
    case Pending::kEmptyObject:
      (void)MakeEngine();
      break;
    case Pending::kJsonText:
      (void)ParseIntoNewEngine(std::exchange(pendingText_, {}));
      break;
  }
  return engine_.get();
}

bool ScriptJson::CreateEngine() { return MakeEngine(); }

bool ScriptJson::MakeEngine() const {
  pending_ = Pending::kNothing;
  pendingText_.clear();
  engine_.reset();
  std::unique_ptr<ScriptEngine> engine = EngineShelf::Take();
  if (!engine) {
    engine = std::make_unique<ScriptEngine>();
    std::string declare = "var ";
    declare += kName;
    declare += "={}";
    if (!engine->IsOpen() || !engine->SetLanguage("JavaScript") || !LoadJsonScript(*engine) ||
        !engine->Eval(declare)) {
      return false;
    }
  }
  engine_ = std::shared_ptr<ScriptEngine>(engine.release(), EngineReturn{});
  return true;
}

ScriptEngine* ScriptJson::WritableEngine() const {
  ScriptEngine* engine = Engine();
  if (auto* giveBack = std::get_deleter<EngineReturn>(engine_)) giveBack->reusable = false;
  return engine;
}

size_t ScriptJson::ShelvedEnginesForTesting() { return EngineShelf::Count(); }

bool ScriptJson::Parse(std::string_view text) {
  if (!engine_ && pending_ == Pending::kNothing) return false;
  return ParseIntoNewEngine(text);
}

bool ScriptJson::ParseIntoNewEngine(std::string_view text) const {
  if (!MakeEngine()) return false;
  // A text that is no JSON leaves the value undefined rather than null, so
  // that ToText of it, like every other read, gives empty text. The text
  // reaches the engine as a string value, never as code: JSON.parse reads
  // it, and the variable that carries it is dropped at once, as it may be
  // large.
  std::string code = "var ";
  code += kName;
  code += "=undefined;";
  if (text.size() <= kMaxParseTextBytes && !JsonNestsDeeperThan(text, kMaxParseDepth) &&
      engine_->SetGlobalText(kTextVariable, text)) {
    code += "try{";
    code += kName;
    code += "=JSON.parse(";
    code += kTextVariable;
    code += ")}finally{delete ";
    code += kTextVariable;
    code += '}';
  }
  // The result is not needed: a throwing JSON.parse leaves the variable as
  // it was set before it.
  (void)engine_->AddCode(code);
  return engine_->EvalBool("null !=" + std::string(kName));
}

std::string ScriptJson::ToText() const {
  // A member handed out by GetObject holds the JSON text the engine printed
  // it as; parsing that and printing it again gives the same text, so the
  // engine is not needed for it.
  if (pending_ == Pending::kJsonText && PrintsAsItReads(pendingText_)) return pendingText_;
  if (Engine() == nullptr) return {};
  return engine_->EvalText("JSON.stringify(" + std::string(kName) + ")");
}

bool ScriptJson::SetText(std::string_view path, std::string_view value, bool asJson) {
  auto member = Join(path, PathJoin::kPlain);
  if (asJson && JsonNestsDeeperThan(value, kMaxParseDepth)) return false;
  if (WritableEngine() == nullptr || !member) return false;
  // JSON text is parsed, not evaluated: it may come from outside, and as
  // script code it could do anything the engine can, loop for ever
  // included.
  std::string code = *member + "=";
  if (asJson) {
    code += "JSON.parse(";
    AppendScriptLiteral(code, value.empty() ? std::string_view("{}") : value);
    code += ')';
  } else {
    AppendScriptLiteral(code, value);
  }
  return engine_->Eval(code);
}

bool ScriptJson::SetEval(std::string_view path, std::string_view expression) {
  auto member = Join(path, PathJoin::kPlain);
  if (WritableEngine() == nullptr || !member) return false;
  return engine_->Eval(*member + "= eval(" + std::string(expression) + ")");
}

bool ScriptJson::SetNumber(std::string_view path, double number) {
  auto member = Join(path, PathJoin::kPlain);
  if (WritableEngine() == nullptr || !member) return false;
  return engine_->Eval(*member + "=" + NumberSource(number));
}

double ScriptJson::GetNumber(std::string_view path) const {
  auto member = Join(path, PathJoin::kPlain);
  if (Engine() == nullptr || !member) return 0;
  return engine_->EvalNumber(*member);
}

std::string ScriptJson::GetJson(std::string_view path) const {
  auto member = Join(path, PathJoin::kPlain);
  if (Engine() == nullptr || !member) return {};
  return engine_->EvalText("JSON.stringify(" + *member + ")");
}

std::string ScriptJson::GetText(std::string_view path, bool asJson) const {
  auto member = Join(path, PathJoin::kMember);
  if (Engine() == nullptr || !member) return {};
  if (asJson) return engine_->EvalText("JSON.stringify(" + *member + ")");
  // A number reads in the engine's own decimal form, the same text that
  // reading it as a number and formatting that would give.
  return engine_->EvalText(*member);
}

ScriptJson ScriptJson::ObjectFromReader(const std::optional<std::string>& reader) const {
  // The copy travels as JSON text, printed here and parsed in the new
  // object's engine once one is needed.
  std::string json;
  if (Engine() != nullptr && reader) json = engine_->EvalText("JSON.stringify(" + *reader + ")");
  ScriptJson object;
  object.pending_ = Pending::kJsonText;
  object.pendingText_ = std::move(json);
  return object;
}

ScriptJson ScriptJson::GetObject(std::string_view path) const {
  return ObjectFromReader(Join(path, PathJoin::kMember));
}

int ScriptJson::GetCount(std::string_view path) const {
  auto target = Join(path, PathJoin::kTargetB);
  if (Engine() == nullptr || !target) return 0;
  // get__count starts at -2 for the two prototype members that every walk
  // of an object visits, so null, undefined and a missing member, which a
  // walk passes without visiting anything, count -2.
  double count = std::trunc(engine_->EvalNumber("get__count(" + *target + ")"));
  if (std::isnan(count)) return 0;
  if (count <= static_cast<double>(INT_MIN)) return INT_MIN;
  return count >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

bool ScriptJson::Push(std::string_view value, std::string_view path, bool raw) {
  auto target = Join(path, PathJoin::kTarget);
  if (WritableEngine() == nullptr || !target) return false;
  const std::string& t = *target;
  return engine_->Eval("if (Object.prototype.toString.call(" + t + ") != '[object Array]') { " + t +
                       "=new Array();} " + t + ".push(" + ValueSource(value, raw) + ")");
}

ScriptJson ScriptJson::GetElementObject(std::int64_t index, std::string_view path) const {
  auto target = Join(path, PathJoin::kTarget);
  if (!target) return ObjectFromReader(std::nullopt);
  return ObjectFromReader(*target + "[" + std::to_string(index) + "]");
}

std::string ScriptJson::GetElement(std::int64_t index, std::string_view path, bool asJson) const {
  auto target = Join(path, PathJoin::kTarget);
  if (Engine() == nullptr || !target) return {};
  std::string element = *target + "[" + std::to_string(index) + "]";
  if (asJson) return engine_->EvalText("JSON.stringify(" + element + ")");
  return engine_->EvalText(element);
}

bool ScriptJson::SetElement(std::int64_t index, std::string_view value, bool raw) {
  if (WritableEngine() == nullptr) return false;
  return engine_->Eval(std::string(kName) + "[" + std::to_string(index) +
                       "]=" + ValueSource(value, raw));
}

bool ScriptJson::RemoveAt(std::int64_t index) {
  if (WritableEngine() == nullptr) return false;
  return engine_->Eval(std::string(kName) + ".splice(" + std::to_string(index) + ",1)");
}

bool ScriptJson::RemoveAtPath(std::string_view path) {
  // The array is the part before the first "[" and the index the text up to
  // the next "]"; what follows that "]" is not read, so "m[1][0]" removes
  // element 1 of m. The search is character aware: a GBK trail byte may be
  // a bracket.
  std::ptrdiff_t open = FindText(path, "[");
  if (WritableEngine() == nullptr || open < 1) return false;
  std::ptrdiff_t close = FindText(path, "]", open + 1);
  if (close < 1) return false;
  std::string_view base = path.substr(0, static_cast<size_t>(open - 1));
  std::optional<std::int64_t> index =
      WholeNumber(path.substr(static_cast<size_t>(open), static_cast<size_t>(close - open - 1)));
  if (!index) return false;
  // The base goes through the checked path joins of GetText and SetText.
  std::string json = GetText(base, true);
  if (json.empty()) return false;
  ScriptJson array;
  if (!array.Parse(json) || !array.RemoveAt(*index)) return false;
  return SetText(base, array.ToText(), true);
}

bool ScriptJson::Delete(std::string_view path) {
  auto member = Join(path, PathJoin::kPlain);
  if (WritableEngine() == nullptr || !member) return false;
  return engine_->Eval("delete " + *member);
}

void ScriptJson::Reset(int typeCode) {
  if (WritableEngine() == nullptr) return;
  if (typeCode == kTypeNull || typeCode == kTypeObject) {
    (void)engine_->Eval("var " + std::string(kName) + "={}");
  } else if (typeCode == kTypeArray) {
    (void)engine_->Eval("var " + std::string(kName) + "=new Array()");
  }
}

bool ScriptJson::SetRoot(std::string_view value, bool raw) {
  if (WritableEngine() == nullptr) return false;
  return engine_->Eval(std::string(kName) + "=" + ValueSource(value, raw));
}

bool ScriptJson::Has(std::string_view path) const {
  auto member = Join(path, PathJoin::kPlain);
  if (Engine() == nullptr || !member) return false;
  return engine_->EvalBool(*member + " !=null");
}

int ScriptJson::GetKeys(std::vector<std::string>& keys, std::string_view path) const {
  keys.clear();
  auto target = Join(path, PathJoin::kTargetB);
  if (WritableEngine() == nullptr || !target) return 0;
  // Every name the walk visits, each followed by ",". The names are gathered
  // in an array and joined once, since adding each to a growing text costs
  // time in the square of the count; the list is the same.
  std::string list = engine_->EvalText("var ary=[]; for (var key in " + *target +
                                       ") {ary.push(key);} "
                                       "ary.length ? ary.join(',') + ',' : ''");
  (void)engine_->Eval("ary=null");
  // The two prototype members are cut out of the list as text and the rest
  // is split at every comma. A name holding a comma, or ending in one of the
  // two names, therefore comes back in pieces ("x,y" as "x" and "y",
  // "qtoJSONString" as "q" joined to the next name). That is the result
  // callers count on, so the names are not mended here.
  list = ReplaceText(list, "toJSONString,", "");
  list = ReplaceText(list, "parseJSON,", "");
  keys = SplitText(list, ",");
  return static_cast<int>(keys.size());
}

int ScriptJson::GetType(std::string_view path) const {
  auto target = Join(path, PathJoin::kTarget);
  if (Engine() == nullptr || !target) return kTypeOther;
  const std::string& t = *target;
  if (engine_->EvalBool(t + "==null")) return kTypeNull;
  std::string type = engine_->EvalText("typeof (" + t + ")");
  if (type == "string") return kTypeString;
  if (type == "number") return kTypeNumber;
  if (type == "boolean") return kTypeBoolean;
  if (type == "object") {
    return engine_->EvalText("JSON.stringify(" + t + ")").starts_with("[") ? kTypeArray
                                                                           : kTypeObject;
  }
  return kTypeOther;
}

bool ScriptJson::ClearRoot() {
  if (WritableEngine() == nullptr) return false;
  return engine_->Eval(std::string(kName) + "={}");
}

std::shared_ptr<ScriptEngine> ScriptJson::GetEngine() const {
  (void)WritableEngine();
  return engine_;
}

}  // namespace veltrane
