/*
 * Turns the tokens of a JSON text into nodes under the target. Build runs Consume, which asks the
 * tokenizer for a token suited to the innermost open container and passes it to the handler for
 * that place. The handlers store scalars, push a container when it opens and pop it when it
 * closes. A key is only remembered as a range of the text until its value arrives, when it is
 * copied into the new node's record. A failure is noted by Fail, and its code travels back through
 * the handlers to stop the loop.
 */
#include "json/JsonTreeBuilder.h"

#include <cstring>

#include "json/JsonEscapes.h"
#include "json/JsonParseCodes.h"
#include "json/JsonScalar.h"
#include "json/MemberTable.h"
#include "json/NodeList.h"
#include "json/NodeRecord.h"

namespace veltrane {

// The target must exist and have a pool, since both are dereferenced here before any token is
// read.
JsonTreeBuilder::JsonTreeBuilder(NodeRecord* target, const JsonUnit* text, size_t length,
                                 bool decodeEscapes, bool skipOutside)
    : hold_(*target->pool),
      target_(target),
      text_(text),
      length_(length),
      decodeEscapes_(decodeEscapes),
      skipOutside_(skipOutside),
      pool_(target->pool),
      arena_(target->pool),
      tokens_(text, length),
      stack_(target->pool) {}

// The destructor body runs before the members go, so the hold still covers this release. scratch_
// is null here if nothing ever asked for the buffer.
JsonTreeBuilder::~JsonTreeBuilder() { pool_->Release(scratch_); }

int JsonTreeBuilder::Build() {
  ClearNode(target_);
  int code = Consume();
  // The position of the failure is kept in the builder, not in the tree, so clearing the target
  // does not lose it.
  if (code != kParseOk) ClearNode(target_);
  return code;
}

int JsonTreeBuilder::Consume() {
  for (;;) {
    int code;
    if (stack_.Empty()) {
      JsonToken token = tokens_.Next(Place::kOutside);
      // The end of the text counts as success only while no container is open; inside one, the
      // handlers turn the same token into kParseUnclosedContainer.
      if (token.kind == Kind::kEndOfText) return kParseOk;
      code = OnOutside(token);
    } else {
      Entry& top = stack_.Top();
      if (top.node->type == kJsonArray) {
        code = OnArray(top, tokens_.Next(Place::kArray));
      } else if (top.expect == Expect::kValue) {
        code = OnMemberValue(top, tokens_.Next(Place::kMemberValue));
      } else {
        code = OnObject(top, tokens_.Next(Place::kObject));
      }
    }
    if (code != kParseOk) return code;
  }
}

int JsonTreeBuilder::OnOutside(const JsonToken& token) {
  if (token.kind == Kind::kOutside) return StoreOutside(token.start);
  return OpenRoot(token);
}

int JsonTreeBuilder::OnArray(Entry& top, const JsonToken& token) {
  // A scalar takes two tokens in one turn: for [1,2] the first turn inside the array stores 1 and
  // also consumes the comma, the second stores 2 and consumes the bracket.
  if (token.kind != Kind::kValue) return OnArrayMark(top, token);
  int code = StoreElement(top.node, token);
  if (code != kParseOk) return code;
  top.expect = Expect::kAfterValue;
  // The comma or bracket that ended the element comes next; taking it here
  // saves a turn of the loop.
  return OnArrayMark(top, tokens_.Next(Place::kArray));
}

int JsonTreeBuilder::OnArrayMark(Entry& top, const JsonToken& token) {
  switch (token.kind) {
    case Kind::kComma:
      // Commas with no element between them leave no empty places.
      top.expect = Expect::kValue;
      return kParseOk;
    case Kind::kEndArray:
      stack_.Pop();
      return kParseOk;
    case Kind::kBeginObject:
    case Kind::kBeginArray:
      // kAfterValue means that no comma has come since the last element, so a container may not
      // begin here. A comma sets kValue, and a new array starts with kValue, which is why its
      // first element may be a container.
      if (top.expect == Expect::kAfterValue) return Fail(kParseBadStructure, token.start);
      return OpenChild(top.node, token);
    case Kind::kEndOfText:
      return Fail(kParseUnclosedContainer, token.start + 1);
    case Kind::kUnclosedQuote:
      return Fail(kParseUnclosedQuote, token.start);
    default:  // a container right after an element's units
      return Fail(kParseBadToken, token.start);
  }
}

int JsonTreeBuilder::OnObject(Entry& top, const JsonToken& token) {
  if (token.kind == Kind::kKey) return OnKey(top, token);
  return OnObjectMark(top, token);
}

int JsonTreeBuilder::OnObjectMark(Entry& top, const JsonToken& token) {
  switch (token.kind) {
    case Kind::kComma:
      // One comma may follow a member; any other marks an empty place.
      if (top.expect != Expect::kAfterValue) return Fail(kParseBadToken, token.start);
      top.expect = Expect::kKey;
      return kParseOk;
    // The closing brace is taken whatever top.expect says, so {"a":1,} ends normally: the comma
    // sets kKey and the brace then pops the object.
    case Kind::kEndObject:
      stack_.Pop();
      return kParseOk;
    case Kind::kEndOfText:
      return Fail(kParseUnclosedContainer, token.start + 1);
    case Kind::kUnclosedQuote:
      // A key cut short inside its quotes is first of all a key without a
      // value, once it holds a unit.
      return Fail(token.length > 0 ? kParseBadToken : kParseUnclosedQuote, token.start);
    default:  // a container, a colon or a stray unit where a key belongs
      return Fail(kParseBadStructure, token.start);
  }
}

// Handles a key together with what follows it. For {"id":7} a single turn takes the key (start 2,
// length 2), the colon, the value 7 and, through OnMemberValue, the closing brace. The key's range
// lies inside its quotes, so a length of 0 means "".
int JsonTreeBuilder::OnKey(Entry& top, const JsonToken& key) {
  JsonToken after = tokens_.Next(Place::kObject);
  if (key.length > 0) {
    if (after.kind != Kind::kColon) return Fail(kParseBadToken, key.start);
    // Only the range is kept, which works because the text outlives the builder. PendingKey reads
    // it when the member's node is about to be made.
    pendingKeyStart_ = key.start;
    pendingKeyLength_ = key.length;
    top.expect = Expect::kValue;
    return OnMemberValue(top, tokens_.Next(Place::kMemberValue));
  }
  // An empty quoted key ("") counts as no key at all, but the text may not
  // end after it.
  switch (after.kind) {
    // The object closes without gaining a member, so {""} gives an empty object.
    case Kind::kEndObject:
      stack_.Pop();
      return kParseOk;
    case Kind::kColon:
      return Fail(kParseBadStructure, after.start);
    default:  // a comma or the text's end
      return Fail(kParseBadToken, after.start);
  }
}

int JsonTreeBuilder::OnMemberValue(Entry& top, const JsonToken& token) {
  switch (token.kind) {
    case Kind::kValue: {
      // A value without units is reported at its key. A quoted empty string does not end up here,
      // because a value token includes its quotes and so has length 2.
      if (token.length == 0) return Fail(kParseBadToken, pendingKeyStart_);
      int code = StoreMember(top.node, token);
      if (code != kParseOk) return code;
      top.expect = Expect::kAfterValue;
      // As after an element: the comma or "}" that ended the value is next.
      return OnObjectMark(top, tokens_.Next(Place::kObject));
    }
    case Kind::kBeginObject:
    case Kind::kBeginArray:
      // The object keeps expecting this value until the child closes.
      return OpenChild(top.node, token);
    case Kind::kUnclosedQuote:
      return Fail(kParseUnclosedQuote, token.start);
    default:  // a container right after the value's units
      return Fail(kParseBadToken, token.start);
  }
}

// Whatever is not kBeginObject is treated as an array, so OnOutside must pass on nothing but the
// two opening tokens.
int JsonTreeBuilder::OpenRoot(const JsonToken& token) {
  bool object = token.kind == Kind::kBeginObject;
  int32_t type = object ? kJsonObject : kJsonArray;
  // A second container at the top fills the same root.
  if (target_->type != type) ResetNode(target_, type);
  // The root now holds a container, so any text outside that follows has to be read and stored
  // again.
  outsideHeld_ = false;
  if (!stack_.Push(target_, object ? Expect::kKey : Expect::kValue)) {
    return Fail(kParseNoMemory, token.start);
  }
  return kParseOk;
}

// Links the new container to its parent before any of its content is read. For a member this means
// that an earlier member with the same key is replaced as soon as the new container opens, not
// when it closes.
int JsonTreeBuilder::OpenChild(NodeRecord* parent, const JsonToken& token) {
  bool object = token.kind == Kind::kBeginObject;
  int32_t type = object ? kJsonObject : kJsonArray;
  char16_t* unused;
  NodeRecord* node;
  if (parent->type == kJsonArray) {
    node = NewRecord(type, {}, 0, unused);
    if (!node || !Append(parent, node)) return Fail(kParseNoMemory, token.start);
  } else {
    std::u16string_view key;
    if (!PendingKey(key)) return Fail(kParseNoMemory, token.start);
    node = NewRecord(type, key, 0, unused);
    if (!node || !AddMember(parent, node)) return Fail(kParseNoMemory, token.start);
  }
  if (!stack_.Push(node, object ? Expect::kKey : Expect::kValue)) {
    return Fail(kParseNoMemory, token.start);
  }
  return kParseOk;
}

int JsonTreeBuilder::StoreOutside(size_t at) {
  // Outside every container the whole text is one token. Storing it again
  // for later text outside would give the same node, so it is stored once
  // after each container opened at the top.
  if (skipOutside_ || outsideHeld_) return kParseOk;
  JsonScalar scalar;
  // The scalar is read from the whole text, not from the token; the token's start serves only as
  // the position of a failure.
  int code = JsonScalar::Read(text_, length_, scalar);
  if (code != kParseOk) return Fail(code, at);
  ResetNode(target_, scalar.type);
  switch (scalar.type) {
    case kJsonString: {
      char16_t* scratch = Scratch(length_);
      if (!scratch) return Fail(kParseNoMemory, at);
      size_t n = JsonEscapes::Decode(text_ + 1, length_ - 1, reinterpret_cast<JsonUnit*>(scratch),
                                     decodeEscapes_, text_[0], 1);
      if (n > 0) {
        // The target was not made by NewRecord and has no room behind it, so its string and number
        // text are separate copies from the pool and get no kTextShared flag.
        target_->value.string = CopyText(pool_, std::u16string_view(scratch, n));
        if (!target_->value.string) return Fail(kParseNoMemory, at);
      }
      break;
    }
    case kJsonDouble:
    case kJsonInteger:
      if (scalar.type == kJsonDouble) {
        target_->value.number = scalar.number;
      } else {
        target_->value.integer = scalar.integer;
      }
      target_->text =
          CopyText(pool_, std::u16string_view(reinterpret_cast<const char16_t*>(text_), length_));
      if (!target_->text) return Fail(kParseNoMemory, at);
      break;
    case kJsonBoolean:
      SetBooleanValue(target_, scalar.boolean);
      break;
    default:
      break;
  }
  outsideHeld_ = true;
  return kParseOk;
}

int JsonTreeBuilder::StoreElement(NodeRecord* array, const JsonToken& value) {
  JsonScalar scalar;
  // The scalar is checked before a record is taken from the arena, so a malformed one costs no
  // node.
  int code = JsonScalar::Read(At(value.start), value.length, scalar);
  if (code != kParseOk) return Fail(code, value.start);
  NodeRecord* node = NewValue(scalar, value, {});
  if (!node || !Append(array, node)) return Fail(kParseNoMemory, value.start);
  return kParseOk;
}

int JsonTreeBuilder::StoreMember(NodeRecord* object, const JsonToken& value) {
  JsonScalar scalar;
  int code = JsonScalar::Read(At(value.start), value.length, scalar);
  if (code != kParseOk) return Fail(code, value.start);
  std::u16string_view key;
  // The key may lie in the scratch buffer. It stays intact until NewRecord copies it, because
  // NewValue decodes a string value straight into the record and never touches the scratch.
  if (!PendingKey(key)) return Fail(kParseNoMemory, value.start);
  NodeRecord* node = NewValue(scalar, value, key);
  if (!node || !AddMember(object, node)) return Fail(kParseNoMemory, value.start);
  return kParseOk;
}

// Lays out the record, then the key, then the text in one block. A key of 2 units and a text of 3
// take (2 + 1) * 2 + (3 + 1) * 2 = 14 bytes behind the record. Without text units the returned
// address has no room behind it and must not be written to.
NodeRecord* JsonTreeBuilder::NewRecord(int32_t type, std::u16string_view key, size_t textUnits,
                                       char16_t*& text) {
  // The pointer, not the size, tells a member from an element: a key that decodes to nothing still
  // has an address, so it gets its terminator and a non-null node->key.
  bool hasKey = key.data() != nullptr;
  size_t keyBytes = hasKey ? (key.size() + 1) * sizeof(char16_t) : 0;
  size_t textBytes = textUnits > 0 ? (textUnits + 1) * sizeof(char16_t) : 0;
  // The key and text share the record's piece of the arena, already zeroed,
  // so both come NUL-terminated.
  auto* node = static_cast<NodeRecord*>(arena_.Take(sizeof(NodeRecord) + keyBytes + textBytes));
  if (!node) return nullptr;
  node->pool = pool_;
  node->type = type;
  text = reinterpret_cast<char16_t*>(node + 1);
  if (hasKey) {
    std::memcpy(text, key.data(), key.size() * sizeof(char16_t));
    node->key = text;
    node->keyLength = static_cast<int32_t>(key.size());
    node->flags |= NodeRecord::kKeyShared;
    text += key.size() + 1;
  }
  return node;
}

// Fills a record from a scalar already read. Strings and numbers reserve as many units as the
// token has, plus the terminator; other types need no text of their own.
NodeRecord* JsonTreeBuilder::NewValue(const JsonScalar& scalar, const JsonToken& value,
                                      std::u16string_view key) {
  bool ownText =
      scalar.type == kJsonString || scalar.type == kJsonDouble || scalar.type == kJsonInteger;
  char16_t* text;
  NodeRecord* node = NewRecord(scalar.type, key, ownText ? value.length : 0, text);
  if (!node) return nullptr;
  const JsonUnit* token = At(value.start);
  switch (scalar.type) {
    case kJsonString: {
      size_t n = JsonEscapes::Decode(token + 1, value.length - 1, reinterpret_cast<JsonUnit*>(text),
                                     decodeEscapes_, token[0], 1);
      // An empty string leaves value.string null, although the node's type is still kJsonString.
      if (n > 0) node->value.string = text;
      node->flags |= NodeRecord::kTextShared;
      break;
    }
    case kJsonDouble:
    case kJsonInteger:
      if (scalar.type == kJsonDouble) {
        node->value.number = scalar.number;
      } else {
        node->value.integer = scalar.integer;
      }
      // The number's spelling is kept beside its value, so 1.50 keeps its final zero. The
      // terminator is the zeroed unit reserved after it.
      std::memcpy(text, token, value.length * sizeof(char16_t));
      node->text = text;
      node->flags |= NodeRecord::kTextShared;
      break;
    case kJsonBoolean:
      node->value.boolean = scalar.boolean ? 1 : 0;
      // Both texts are shared constants, so the node must never write to or release what text
      // points to.
      node->text = const_cast<char16_t*>(scalar.boolean ? kTrueText : kFalseText);
      node->flags |= NodeRecord::kTextShared;
      break;
    default:
      break;
  }
  return node;
}

// The list is made with the first element, so an empty array keeps a null list. The parent is set
// only once the list has accepted the node.
bool JsonTreeBuilder::Append(NodeRecord* array, NodeRecord* node) {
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

bool JsonTreeBuilder::AddMember(NodeRecord* object, NodeRecord* node) {
  MemberTable*& table = object->value.table;
  if (!table) {
    void* memory = arena_.Take(MemberTable::kRecordSize);
    if (!memory) return false;
    table = MemberTable::CreateAt(memory, pool_);
  }
  // The key is viewed in the node's own record, not in the caller's view, which may lie in the
  // scratch buffer that a later key overwrites. NewRecord must therefore have set it already.
  std::u16string_view key(node->key, static_cast<size_t>(node->keyLength));
  MemberTable::AddResult added = table->Add(object, node, key, KeyHash(key), -1);
  // The old member is cleared only after Add has reported it as replaced, and whether or not Add
  // succeeded.
  if (added.replaced) ClearNode(added.replaced);
  return added.ok;
}

// The view is borrowed from the text or the scratch buffer, so it must be copied before the next
// call to Scratch.
bool JsonTreeBuilder::PendingKey(std::u16string_view& key) {
  const JsonUnit* start = At(pendingKeyStart_);
  const JsonUnit* end = start + pendingKeyLength_;
  if (FindEitherUnit(start, end, u'\\', 0) == end) {
    key = std::u16string_view(reinterpret_cast<const char16_t*>(start), pendingKeyLength_);
    return true;
  }
  char16_t* scratch = Scratch(pendingKeyLength_ + 1);
  if (!scratch) return false;
  // The range has no quotes around it, so 0 is passed where the decoding of string values passes
  // the opening quote.
  size_t n = JsonEscapes::Decode(start, pendingKeyLength_, reinterpret_cast<JsonUnit*>(scratch),
                                 decodeEscapes_, 0, 0);
  key = std::u16string_view(scratch, n);
  return true;
}

// Ask for at least one unit: on a fresh builder 0 would return the null scratch_, which callers
// take for a lack of memory. A first request for 10 units allocates 256, a later one for 300
// allocates 300, and one for 280 then reuses that block.
char16_t* JsonTreeBuilder::Scratch(size_t units) {
  if (units <= scratchUnits_) return scratch_;
  size_t grown = units < 256 ? 256 : units;
  // Without this check the byte count below could wrap round and give a block that is too small.
  if (grown > SIZE_MAX / sizeof(char16_t)) return nullptr;
  auto* fresh = static_cast<char16_t*>(pool_->Allocate(grown * sizeof(char16_t)));
  if (!fresh) return nullptr;
  // The old block goes only after the new one exists, so a failed allocation leaves the buffer
  // usable. Its content is not carried over.
  pool_->Release(scratch_);
  scratch_ = fresh;
  scratchUnits_ = grown;
  return scratch_;
}

}  // namespace veltrane
