#include "json/JsonParser.h"

#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/JsonNumbers.h"
#include "json/JsonPool.h"
#include "json/MemberTable.h"
#include "json/NodeArena.h"
#include "json/NodeList.h"
#include "json/NodeRecord.h"

namespace veltrane {
namespace {

// Wide input may arrive as the bytes of a std::string; reading it through an
// aliasing type keeps that well-defined.
typedef char16_t Unit __attribute__((may_alias));

constexpr size_t kNone = static_cast<size_t>(-1);
constexpr int32_t kExpectKey = 1;
constexpr int32_t kExpectValue = 2;
constexpr int32_t kJustClosed = 3;
// Open containers live in the run itself up to this depth, so a small
// document needs no stack block; deeper nesting moves them to the pool.
constexpr size_t kInlineStack = 64;
constexpr size_t kPoolStack = 1024;

struct StackEntry {
  NodeRecord* node;
  int32_t state;
};

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Index of the first unit in from..end that is a or b, or end. Strings are
// most of a document, so the runs between quotes and backslashes are passed
// eight units at a time.
const Unit* FindEither(const Unit* from, const Unit* end, char16_t a, char16_t b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi16(static_cast<short>(a));
  const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
  while (end - from >= 8) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(units, va), _mm_cmpeq_epi16(units, vb));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return from + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    from += 8;
  }
#endif
  while (from < end && *from != a && *from != b) ++from;
  return from;
}

// Unescapes n units of from into to. prev is the unit taken to stand before
// the text (0: the text starts here), which decides whether \n gets a CR.
// firstNul receives the output index of the first NUL, or kNone.
size_t UnescapeInto(const Unit* from, size_t n, Unit* to, bool decodeU, char16_t prev,
                    size_t& firstNul) {
  size_t w = 0, r = 0;
  firstNul = kNone;
  while (r < n) {
    char16_t c = from[r];
    if (c != u'\\') {
      // Copy the run up to the next backslash or NUL in one go.
      size_t run = static_cast<size_t>(FindEither(from + r, from + n, u'\\', 0) - (from + r));
      if (run == 0) {
        if (firstNul == kNone) firstNul = w;
        to[w++] = c;
        ++r;
        continue;
      }
      if (to + w != from + r) std::memmove(to + w, from + r, run * sizeof(char16_t));
      w += run;
      r += run;
      continue;
    }
    if (r + 1 >= n) {
      to[w++] = c;
      ++r;
      continue;
    }
    char16_t e = from[r + 1];
    switch (e) {
      case u'\\':
      case u'/':
      case u'"':
        to[w++] = e;
        r += 2;
        break;
      case u'b':
        to[w++] = 0x08;
        r += 2;
        break;
      case u't':
        to[w++] = 0x09;
        r += 2;
        break;
      case u'r':
        to[w++] = 0x0D;
        r += 2;
        break;
      case u'f':
        to[w++] = 0x0C;
        r += 2;
        break;
      case u'n': {
        char16_t before = w > 0 ? static_cast<char16_t>(to[w - 1]) : prev;
        bool atStart = w == 0 && prev == 0;
        if (!atStart && before != 0x0D) to[w++] = 0x0D;
        to[w++] = 0x0A;
        r += 2;
        break;
      }
      case u'u': {
        int h1 = -1, h2 = -1, h3 = -1, h4 = -1;
        if (decodeU && r + 6 <= n) {
          h1 = HexDigit(from[r + 2]);
          h2 = HexDigit(from[r + 3]);
          h3 = HexDigit(from[r + 4]);
          h4 = HexDigit(from[r + 5]);
        }
        if (h1 < 0 || h2 < 0 || h3 < 0 || h4 < 0) {
          to[w++] = c;
          ++r;
          break;
        }
        auto unit = static_cast<char16_t>((h1 << 12) | (h2 << 8) | (h3 << 4) | h4);
        if (unit != 0) to[w++] = unit;
        r += 6;
        break;
      }
      default:
        to[w++] = c;
        ++r;
        break;
    }
  }
  return w;
}

struct Token {
  int32_t type = kJsonNull;
  int64_t integer = 0;
  double number = 0;
  bool boolean = false;
  const Unit* text = nullptr;  // the token as written (numbers, strings with quotes)
  size_t length = 0;
};

class ParseRun {
 public:
  ParseRun(NodeRecord* target, const Unit* text, size_t n, int mode)
      : target_(target),
        t_(text),
        n_(n),
        decodeU_((mode & JsonParser::kDecodeEscapes) != 0),
        skipOutside_((mode & JsonParser::kSkipOutside) != 0),
        pool_(target->pool),
        arena_(target->pool) {}

  JsonParser::Result Run();

 private:
  int Open(size_t i, bool object);
  int TopLevel(size_t i);
  int ScanArray(size_t& i);
  int ScanObject(size_t& i);
  int Classify(size_t from, size_t length, Token& token) const;
  int StoreElement(NodeRecord* array, size_t from, size_t length);
  int StoreMember(NodeRecord* object, size_t keyFrom, size_t keyLength, size_t from, size_t length);
  NodeRecord* BuildNode(const Token& token, std::u16string_view key);
  bool Push(NodeRecord* node, int32_t state);
  void Pop() {
    if (--depth_ > 0) stack_[depth_ - 1].state = kJustClosed;
  }
  bool Append(NodeRecord* array, NodeRecord* node);
  bool AddMember(NodeRecord* object, NodeRecord* node);
  // Keys and a top-level token are unescaped in a scratch buffer sized to
  // the largest seen so far, so a big document does not pay for a buffer as
  // large as itself. Null when memory runs out.
  char16_t* Scratch(size_t units);
  bool UnescapeKey(size_t from, size_t length, std::u16string_view& key);
  size_t EscapeUnits(size_t i) const {
    size_t units = i + 1 < n_ && t_[i + 1] == u'u' ? 6 : 2;
    return units < n_ - i ? units : n_ - i;
  }
  int Fail(int code, size_t position) {
    errorPosition_ = position;
    return code;
  }

  NodeRecord* target_;
  const Unit* t_;
  size_t n_;
  bool decodeU_;
  bool skipOutside_;
  JsonPool* pool_;
  NodeArena arena_;
  char16_t* scratch_ = nullptr;
  size_t scratchUnits_ = 0;
  StackEntry inlineStack_[kInlineStack];
  StackEntry* stack_ = inlineStack_;
  size_t depth_ = 0;
  size_t capacity_ = 0;
  size_t pendingKeyFrom_ = kNone;
  size_t pendingKeyLength_ = 0;
  bool topHeld_ = false;
  size_t errorPosition_ = 0;
};

JsonParser::Result ParseRun::Run() {
  JsonPool::Hold hold(*pool_);
  capacity_ = kInlineStack;
  ClearNode(target_);
  int code = 0;
  for (size_t i = 0; i <= n_; ++i) {
    char16_t c = i < n_ ? static_cast<char16_t>(t_[i]) : 0;
    if (c == 0 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20) continue;
    if (c == u'{' || c == u'[') {
      code = Open(i, c == u'{');
    } else if (depth_ == 0) {
      code = TopLevel(i);
    } else if (stack_[depth_ - 1].node->type == kJsonArray) {
      code = ScanArray(i);
    } else {
      code = ScanObject(i);
    }
    if (code != 0) break;
  }
  if (code == 0 && depth_ > 0) code = Fail(JsonParser::kUnclosed, n_ + 1);
  if (code != 0) ClearNode(target_);
  if (stack_ != inlineStack_) pool_->Release(stack_);
  pool_->Release(scratch_);
  int position = code == 0 ? 0
                 : errorPosition_ > static_cast<size_t>(INT32_MAX)
                     ? INT32_MAX
                     : static_cast<int>(errorPosition_);
  return {code, position};
}

bool ParseRun::Push(NodeRecord* node, int32_t state) {
  if (depth_ == capacity_) {
    // The first pool stack holds 1024 entries; a full one doubles.
    size_t grownCapacity = stack_ == inlineStack_ ? kPoolStack : 2 * capacity_;
    auto* grown = static_cast<StackEntry*>(pool_->Allocate(grownCapacity * sizeof(StackEntry)));
    if (!grown) return false;
    std::memcpy(grown, stack_, depth_ * sizeof(StackEntry));
    if (stack_ != inlineStack_) pool_->Release(stack_);
    stack_ = grown;
    capacity_ = grownCapacity;
  }
  stack_[depth_++] = {node, state};
  return true;
}

bool ParseRun::Append(NodeRecord* array, NodeRecord* node) {
  NodeList*& list = array->value.list;
  if (!list) {
    void* memory = arena_.Take(NodeList::kRecordSize);
    if (!memory) return false;
    list = NodeList::CreateAt(memory, pool_);
  }
  if (!list->Append(node)) return false;
  node->parent = array;
  return true;
}

bool ParseRun::AddMember(NodeRecord* object, NodeRecord* node) {
  MemberTable*& table = object->value.table;
  if (!table) {
    void* memory = arena_.Take(MemberTable::kRecordSize);
    if (!memory) return false;
    table = MemberTable::CreateAt(memory, pool_);
  }
  std::u16string_view key(node->key, static_cast<size_t>(node->keyLength));
  MemberTable::AddResult added = table->Add(object, node, key, KeyHash(key), -1);
  if (added.replaced) ClearNode(added.replaced);
  return added.ok;
}

char16_t* ParseRun::Scratch(size_t units) {
  if (units <= scratchUnits_) return scratch_;
  size_t grown = units < 256 ? 256 : units;
  if (grown > SIZE_MAX / sizeof(char16_t)) return nullptr;
  auto* fresh = static_cast<char16_t*>(pool_->Allocate(grown * sizeof(char16_t)));
  if (!fresh) return nullptr;
  pool_->Release(scratch_);
  scratch_ = fresh;
  scratchUnits_ = grown;
  return scratch_;
}

bool ParseRun::UnescapeKey(size_t from, size_t length, std::u16string_view& key) {
  // Most keys hold no escape and no NUL: they are used where they stand.
  const Unit* start = t_ + from;
  if (FindEither(start, start + length, u'\\', 0) == start + length) {
    key = std::u16string_view(reinterpret_cast<const char16_t*>(start), length);
    return true;
  }
  char16_t* scratch = Scratch(length + 1);
  if (!scratch) return false;
  size_t firstNul;
  size_t n = UnescapeInto(start, length, reinterpret_cast<Unit*>(scratch), decodeU_, 0, firstNul);
  scratch[n] = 0;
  key = std::u16string_view(scratch, firstNul == kNone ? n : firstNul);
  return true;
}

NodeRecord* ParseRun::BuildNode(const Token& token, std::u16string_view key) {
  bool hasKey = key.data() != nullptr;
  bool ownText =
      token.type == kJsonString || token.type == kJsonDouble || token.type == kJsonInteger;
  size_t keyBytes = hasKey ? (key.size() + 1) * sizeof(char16_t) : 0;
  size_t textBytes = ownText ? (token.length + 1) * sizeof(char16_t) : 0;
  auto* node = static_cast<NodeRecord*>(arena_.Take(sizeof(NodeRecord) + keyBytes + textBytes));
  if (!node) return nullptr;
  node->pool = pool_;
  node->type = token.type;
  auto* extra = reinterpret_cast<char16_t*>(node + 1);
  if (hasKey) {
    std::memcpy(extra, key.data(), key.size() * sizeof(char16_t));
    node->key = extra;
    node->keyLength = static_cast<int32_t>(key.size());
    node->flags |= NodeRecord::kKeyShared;
    extra += key.size() + 1;
  }
  switch (token.type) {
    case kJsonString: {
      size_t firstNul;
      size_t n = UnescapeInto(token.text + 1, token.length - 1, reinterpret_cast<Unit*>(extra),
                              decodeU_, token.text[0], firstNul);
      // The unit dropped last is the closing quote, written or escaped.
      size_t length = n > 0 ? n - 1 : 0;
      if (firstNul != kNone && firstNul < length) length = firstNul;
      extra[length] = 0;
      if (length > 0) node->value.string = extra;
      node->flags |= NodeRecord::kTextShared;
      break;
    }
    case kJsonDouble:
    case kJsonInteger:
      if (token.type == kJsonDouble) {
        node->value.number = token.number;
      } else {
        node->value.integer = token.integer;
      }
      std::memcpy(extra, const_cast<const Unit*>(token.text), token.length * sizeof(char16_t));
      node->text = extra;
      node->flags |= NodeRecord::kTextShared;
      break;
    case kJsonBoolean:
      node->value.boolean = token.boolean ? 1 : 0;
      node->text = const_cast<char16_t*>(token.boolean ? kTrueText : kFalseText);
      node->flags |= NodeRecord::kTextShared;
      break;
    default:
      break;
  }
  return node;
}

int ParseRun::Classify(size_t from, size_t length, Token& token) const {
  const Unit* t = t_ + from;
  token.text = t;
  token.length = length;
  char16_t first = length > 0 ? static_cast<char16_t>(t[0]) : 0;
  if (first == u'"' || first == u'\'') {
    if (length < 2 || t[length - 1] != first) return JsonParser::kBadToken;
    token.type = kJsonString;
    return 0;
  }
  // Literals compare as NUL-terminated texts, so a NUL may end the token early.
  auto isWord = [&](std::u16string_view word) {
    if (length < word.size() || (length > word.size() && t[word.size()] != 0)) return false;
    for (size_t k = 0; k < word.size(); ++k)
      if (t[k] != word[k]) return false;
    return true;
  };
  if (first == u'n' && isWord(u"null")) {
    token.type = kJsonNull;
    return 0;
  }
  if (first == u't' && isWord(u"true")) {
    token.type = kJsonBoolean;
    token.boolean = true;
    return 0;
  }
  if (first == u'f' && isWord(u"false")) {
    token.type = kJsonBoolean;
    token.boolean = false;
    return 0;
  }
  bool point = false, exponent = false, sign = false, any = false;
  for (size_t k = 0; k < length; ++k) {
    char16_t c = t[k];
    if (c <= 0x20) continue;
    any = true;
    if (IsDigit(c)) continue;
    if (k == 0) {
      if (c == u'.') {
        point = true;
      } else if (c != u'+' && c != u'-') {
        return JsonParser::kBadToken;
      }
    } else if (c == u'.') {
      if (point) return JsonParser::kBadToken;
      point = true;
    } else if (c == u'e' || c == u'E') {
      if (exponent) return JsonParser::kBadToken;
      exponent = true;
    } else if (c == u'+' || c == u'-') {
      if (sign) return JsonParser::kBadToken;
      sign = true;
    } else {
      return JsonParser::kBadToken;
    }
  }
  // A token made only of control units and spaces has nothing to read.
  if (!any) return JsonParser::kBadToken;
  std::u16string_view view(reinterpret_cast<const char16_t*>(t), length);
  if (point || exponent || sign) {
    token.type = kJsonDouble;
    token.number = JsonNumbers::ReadNumberToken(view);
  } else {
    token.type = kJsonInteger;
    token.integer = JsonNumbers::ReadInt64(view);
  }
  return 0;
}

int ParseRun::Open(size_t i, bool object) {
  int32_t type = object ? kJsonObject : kJsonArray;
  int32_t state = object ? kExpectKey : kExpectValue;
  if (depth_ == 0) {
    if (target_->type != type) ResetNode(target_, type);
    topHeld_ = false;
    return Push(target_, state) ? 0 : Fail(JsonParser::kNoMemory, i);
  }
  StackEntry top = stack_[depth_ - 1];
  if (top.state != kExpectValue) return Fail(JsonParser::kStructure, i);
  Token empty;
  empty.type = type;
  NodeRecord* node;
  if (top.node->type == kJsonArray) {
    node = BuildNode(empty, {});
    if (!node || !Append(top.node, node)) return Fail(JsonParser::kNoMemory, i);
  } else {
    if (pendingKeyFrom_ == kNone) return Fail(JsonParser::kStructure, i);
    std::u16string_view key;
    if (!UnescapeKey(pendingKeyFrom_, pendingKeyLength_, key)) {
      return Fail(JsonParser::kNoMemory, i);
    }
    node = BuildNode(empty, key);
    pendingKeyFrom_ = kNone;
    pendingKeyLength_ = 0;
    if (!node || !AddMember(top.node, node)) return Fail(JsonParser::kNoMemory, i);
  }
  return Push(node, state) ? 0 : Fail(JsonParser::kNoMemory, i);
}

int ParseRun::TopLevel(size_t i) {
  // Outside every container the whole text is one token. Storing it again at
  // each later position would give the same node, so it is stored once.
  if (skipOutside_ || topHeld_) return 0;
  Token token;
  int code = Classify(0, n_, token);
  if (code != 0) return Fail(code, i);
  ResetNode(target_, token.type);
  switch (token.type) {
    case kJsonString: {
      if (!Scratch(token.length)) return Fail(JsonParser::kNoMemory, i);
      size_t firstNul;
      size_t n = UnescapeInto(token.text + 1, token.length - 1, reinterpret_cast<Unit*>(scratch_),
                              decodeU_, token.text[0], firstNul);
      size_t length = n > 0 ? n - 1 : 0;
      if (firstNul != kNone && firstNul < length) length = firstNul;
      if (length > 0) {
        target_->value.string = CopyText(pool_, std::u16string_view(scratch_, length));
        if (!target_->value.string) return Fail(JsonParser::kNoMemory, i);
      }
      break;
    }
    case kJsonDouble:
    case kJsonInteger:
      if (token.type == kJsonDouble) {
        target_->value.number = token.number;
      } else {
        target_->value.integer = token.integer;
      }
      target_->text = CopyText(
          pool_, std::u16string_view(reinterpret_cast<const char16_t*>(token.text), token.length));
      if (!target_->text) return Fail(JsonParser::kNoMemory, i);
      break;
    case kJsonBoolean:
      SetBooleanValue(target_, token.boolean);
      break;
    default:
      break;
  }
  topHeld_ = true;
  return 0;
}

int ParseRun::StoreElement(NodeRecord* array, size_t from, size_t length) {
  Token token;
  int code = Classify(from, length, token);
  if (code != 0) return Fail(code, from);
  NodeRecord* node = BuildNode(token, {});
  if (!node || !Append(array, node)) return Fail(JsonParser::kNoMemory, from);
  return 0;
}

int ParseRun::StoreMember(NodeRecord* object, size_t keyFrom, size_t keyLength, size_t from,
                          size_t length) {
  Token token;
  int code = Classify(from, length, token);
  if (code != 0) return Fail(code, from);
  std::u16string_view key;
  if (!UnescapeKey(keyFrom, keyLength, key)) return Fail(JsonParser::kNoMemory, from);
  NodeRecord* node = BuildNode(token, key);
  pendingKeyFrom_ = kNone;
  pendingKeyLength_ = 0;
  if (!node || !AddMember(object, node)) return Fail(JsonParser::kNoMemory, from);
  return 0;
}

int ParseRun::ScanArray(size_t& i) {
  StackEntry& top = stack_[depth_ - 1];
  NodeRecord* array = top.node;
  if (top.state == kJustClosed) {
    top.state = kExpectValue;
    if (t_[i] == u',') return 0;
  }
  if (top.state != kExpectValue) return Fail(JsonParser::kBadToken, i);
  size_t from = i, length = 0;
  char16_t quote = 0;
  while (i < n_) {
    char16_t c = t_[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else if (c == u'\\') {
        size_t units = EscapeUnits(i);
        length += units;
        i += units;
        continue;
      } else {
        // Ordinary units inside quotes in one run.
        size_t j = static_cast<size_t>(FindEither(t_ + i + 1, t_ + n_, quote, u'\\') - t_);
        length += j - i;
        i = j;
        continue;
      }
      ++length;
      ++i;
      continue;
    }
    switch (c) {
      case u' ':
      case u'\t':
      case u'\n':
      case u'\r':
        if (length == 0) from = i + 1;
        ++i;
        continue;
      case u'\\': {
        size_t units = EscapeUnits(i);
        length += units;
        i += units;
        continue;
      }
      case u'"':
      case u'\'':
        quote = c;
        ++length;
        ++i;
        continue;
      case u'{':
      case u'[':
        if (length == 0) return Open(i, c == u'{');
        return Fail(JsonParser::kBadToken, i);
      case u']':
        Pop();
        if (length == 0) return 0;
        break;
      case u',':
        break;
      default:
        ++length;
        ++i;
        continue;
    }
    break;
  }
  if (quote) return Fail(JsonParser::kOpenQuote, from);
  if (length == 0) return 0;
  return StoreElement(array, from, length);
}

int ParseRun::ScanObject(size_t& i) {
  StackEntry& top = stack_[depth_ - 1];
  NodeRecord* object = top.node;
  if (top.state == kJustClosed) {
    top.state = kExpectKey;
    if (t_[i] == u',') return 0;
  }
  if (top.state != kExpectKey) return Fail(JsonParser::kStructure, i);
  size_t keyFrom = i, keyLength = 0;
  char16_t keyQuote = 0;
  bool keyClosed = false, objectClosed = false, haveValue = false;
  while (i < n_) {
    char16_t c = t_[i];
    if (keyQuote) {
      if (c == keyQuote) {
        keyQuote = 0;
        keyClosed = true;
        ++i;
      } else if (c == u'\\') {
        size_t units = EscapeUnits(i);
        keyLength += units;
        i += units;
      } else {
        if (keyClosed) return Fail(JsonParser::kStructure, i);
        ++keyLength;
        ++i;
      }
      continue;
    }
    switch (c) {
      case u' ':
      case u'\t':
      case u'\n':
      case u'\r':
        if (keyLength == 0) keyFrom = i + 1;
        ++i;
        continue;
      case u'"':
      case u'\'':
        if (keyLength != 0) return Fail(JsonParser::kStructure, i);
        keyQuote = c;
        keyFrom = i + 1;
        ++i;
        continue;
      case u'\\': {
        size_t units = EscapeUnits(i);
        keyLength += units;
        i += units;
        continue;
      }
      case u':':
        if (keyLength == 0) return Fail(JsonParser::kStructure, i);
        top.state = kExpectValue;
        pendingKeyFrom_ = keyFrom;
        pendingKeyLength_ = keyLength;
        haveValue = true;
        ++i;
        break;
      case u'{':
      case u'[':
        // A container where a key belongs: the object expects a key.
        return Fail(JsonParser::kStructure, i);
      case u'}':
        Pop();
        objectClosed = true;
        if (keyLength == 0) return 0;
        break;
      case u',':
        break;
      default:
        if (keyClosed) return Fail(JsonParser::kStructure, i);
        ++keyLength;
        ++i;
        continue;
    }
    break;
  }
  size_t from = i, length = 0;
  char16_t quote = 0;
  if (haveValue) {
    while (i < n_) {
      char16_t c = t_[i];
      if (quote) {
        if (c == quote) {
          quote = 0;
        } else if (c == u'\\') {
          size_t units = EscapeUnits(i);
          length += units;
          i += units;
          continue;
        } else {
          size_t j = static_cast<size_t>(FindEither(t_ + i + 1, t_ + n_, quote, u'\\') - t_);
          length += j - i;
          i = j;
          continue;
        }
        ++length;
        ++i;
        continue;
      }
      switch (c) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\r':
          if (length == 0) from = i + 1;
          ++i;
          continue;
        case u'\\': {
          size_t units = EscapeUnits(i);
          length += units;
          i += units;
          continue;
        }
        case u'"':
        case u'\'':
          quote = c;
          ++length;
          ++i;
          continue;
        case u'{':
        case u'[':
          if (length == 0) return Open(i, c == u'{');
          return Fail(JsonParser::kBadToken, i);
        case u'}':
          Pop();
          objectClosed = true;
          break;
        case u',':
          break;
        default:
          ++length;
          ++i;
          continue;
      }
      break;
    }
  }
  // A key without value is checked before a quote left open: a text that
  // ends inside a quoted key that has characters gives -6, inside an empty
  // one -7.
  if (keyLength > 0 && length == 0) return Fail(JsonParser::kBadToken, keyFrom);
  if (keyQuote) return Fail(JsonParser::kOpenQuote, keyFrom);
  if (quote) return Fail(JsonParser::kOpenQuote, from);
  if (!objectClosed) stack_[depth_ - 1].state = kExpectKey;
  if (length == 0) return Fail(JsonParser::kBadToken, i);
  return StoreMember(object, keyFrom, keyLength, from, length);
}

}  // namespace

JsonParser::Result JsonParser::Parse(NodeRecord* target, const char16_t* text, size_t length,
                                     int mode, bool emptyBytes) {
  if (!target || !target->pool || emptyBytes) return {kNoTarget, 0};
  ParseRun run(target, reinterpret_cast<const Unit*>(text), text ? length : 0, mode);
  return run.Run();
}

size_t JsonParser::Unescape(const char16_t* from, size_t n, char16_t* to, bool decodeU) {
  size_t firstNul;
  size_t w = UnescapeInto(reinterpret_cast<const Unit*>(from), n, reinterpret_cast<Unit*>(to),
                          decodeU, 0, firstNul);
  if (to == from) {
    for (size_t k = w; k < n; ++k) to[k] = 0;
  } else {
    to[w] = 0;
  }
  return w;
}

}  // namespace veltrane
