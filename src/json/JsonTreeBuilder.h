#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/ContainerStack.h"
#include "json/JsonPool.h"
#include "json/JsonToken.h"
#include "json/JsonTokenizer.h"
#include "json/JsonUnits.h"
#include "json/NodeArena.h"

namespace veltrane {

struct JsonScalar;
struct NodeRecord;

// Builds the tree of a JSON text under a target node from the tokens of a
// JsonTokenizer: it keeps the open containers, decides what each token
// means where it stands, and gives each failure its code (JsonParseCodes.h)
// and position. JsonParser is its only user; the rules it keeps are listed
// there.
//
// Ownership: the new nodes go into the target's pool, carved from a
// NodeArena, so none of them is released on its own. The builder owns only
// its scratch buffer and stack block and gives them back when it goes. It
// holds the pool (JsonPool::Hold) for its whole life. One thread; Build
// once per builder. The text must outlive the builder.
class JsonTreeBuilder {
 public:
  // decodeEscapes: decode \uXXXX; skipOutside: ignore text outside every
  // container (a callback name around the JSON).
  JsonTreeBuilder(NodeRecord* target, const JsonUnit* text, size_t length, bool decodeEscapes,
                  bool skipOutside);
  JsonTreeBuilder(const JsonTreeBuilder&) = delete;
  JsonTreeBuilder& operator=(const JsonTreeBuilder&) = delete;
  ~JsonTreeBuilder();

  // Clears the target (its type kept) and fills it from the text. Returns
  // kParseOk or a failure code; after a failure the target is cleared again.
  [[nodiscard]] int Build();
  // Where the failure was found (see JsonParser); 0 after success.
  [[nodiscard]] size_t ErrorPosition() const { return errorPosition_; }

 private:
  using Kind = JsonToken::Kind;
  using Place = JsonTokenizer::Place;
  using Expect = ContainerStack::Expect;
  using Entry = ContainerStack::Entry;

  // The token loop. The handlers of tokens inside containers are compiled
  // into it, so that a token stays in registers from the tokenizer to its
  // use. Tokens go by reference and are never copied whole: a copy reads
  // the fields just written with one wide load, which the processor cannot
  // forward from the stores, and that stall cost more than the split saved.
  int Consume();
  int OnOutside(const JsonToken& token);
  [[gnu::always_inline]] inline int OnArray(Entry& top, const JsonToken& token);
  // Every token in an array but an element.
  [[gnu::always_inline]] inline int OnArrayMark(Entry& top, const JsonToken& token);
  [[gnu::always_inline]] inline int OnObject(Entry& top, const JsonToken& token);
  // Every token in an object but a key.
  [[gnu::always_inline]] inline int OnObjectMark(Entry& top, const JsonToken& token);
  [[gnu::always_inline]] inline int OnKey(Entry& top, const JsonToken& key);
  [[gnu::always_inline]] inline int OnMemberValue(Entry& top, const JsonToken& token);

  int OpenRoot(const JsonToken& token);
  int OpenChild(NodeRecord* parent, const JsonToken& token);
  int StoreOutside(size_t at);
  [[gnu::always_inline]] inline int StoreElement(NodeRecord* array, const JsonToken& value);
  [[gnu::always_inline]] inline int StoreMember(NodeRecord* object, const JsonToken& value);

  // A new node of type, with a copy of key (a null view for elements; a
  // member's key may be empty) and room for textUnits + 1 more units behind
  // it, whose address goes to text. Null when memory runs out.
  NodeRecord* NewRecord(int32_t type, std::u16string_view key, size_t textUnits, char16_t*& text);
  NodeRecord* NewValue(const JsonScalar& scalar, const JsonToken& value, std::u16string_view key);
  bool Append(NodeRecord* array, NodeRecord* node);
  bool AddMember(NodeRecord* object, NodeRecord* node);
  // The pending key as text: where it stands when it holds no escape and no
  // NUL, else decoded in the scratch buffer. False when memory runs out.
  bool PendingKey(std::u16string_view& key);
  // Keys and a top-level string are decoded in a scratch buffer sized to
  // the largest seen so far, so a big document does not pay for a buffer as
  // large as itself. Null when memory runs out.
  char16_t* Scratch(size_t units);

  const JsonUnit* At(size_t position) const { return text_ + position; }
  int Fail(int code, size_t position) {
    errorPosition_ = position;
    return code;
  }

  // The hold comes first so that it is released last, after the stack and
  // scratch blocks have gone back under it.
  JsonPool::Hold hold_;
  NodeRecord* target_;
  const JsonUnit* text_;
  size_t length_;
  bool decodeEscapes_;
  bool skipOutside_;
  JsonPool* pool_;
  NodeArena arena_;
  JsonTokenizer tokens_;
  ContainerStack stack_;
  // The key of the member whose value comes next.
  size_t pendingKeyStart_ = 0;
  size_t pendingKeyLength_ = 0;
  // Text outside the containers has been stored since the last container
  // opened at the top.
  bool outsideHeld_ = false;
  char16_t* scratch_ = nullptr;
  size_t scratchUnits_ = 0;
  size_t errorPosition_ = 0;
};

}  // namespace veltrane
