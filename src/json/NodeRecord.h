#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veltrane {

class JsonPool;
struct MemberTable;
struct NodeList;

// Type codes of a node; a query of a missing node answers -1, which no node
// ever holds.
enum JsonType : int32_t {
  kJsonMissing = -1,
  kJsonNull = 0,
  kJsonDouble = 1,
  kJsonInteger = 2,
  kJsonBoolean = 3,
  kJsonString = 4,
  kJsonArray = 5,
  kJsonObject = 6,
};

// One JSON value, allocated zero-filled from its document's pool. Texts are
// UTF-16, NUL-terminated, in the same pool. An object or array whose table or
// list is null is empty; tables and lists are made on the first member or
// element. Records are never given back on their own: they go with the pool.
//
// Not thread-safe: a document and its records are used by one thread at a time.
struct NodeRecord {
  // flags: texts that share an allocation with a record (or are constants)
  // and so are never released on their own.
  static constexpr uint32_t kKeyShared = 1;
  static constexpr uint32_t kTextShared = 2;

  JsonPool* pool;
  int32_t keyHash;
  uint32_t flags;
  char16_t* key;  // member name, none for array elements and the root
  union {
    double number;
    int64_t integer;
    int32_t boolean;
    char16_t* string;  // none for the empty string
    NodeList* list;
    MemberTable* table;
    uint64_t bits;
  } value;
  NodeRecord* nextInBucket;
  int32_t type;
  int32_t keyLength;  // code units of key without its NUL
  NodeRecord* parent;
  char16_t* text;  // number token or "true"/"false"; none otherwise
};

// The shared literal texts.
extern const char16_t kTrueText[];
extern const char16_t kFalseText[];
extern const char16_t kNullText[];

// Code units before the first NUL.
[[nodiscard]] size_t TextLength(const char16_t* text);
[[nodiscard]] inline std::u16string_view TextView(const char16_t* text) {
  return text ? std::u16string_view(text, TextLength(text)) : std::u16string_view();
}

// A copy of text (cut at its first NUL) in the pool, NUL-terminated; null on
// failure or for empty text when emptyAsNone is set.
[[nodiscard]] char16_t* CopyText(JsonPool* pool, std::u16string_view text);

// A new detached node of the given type with the default contents (0 null,
// 1 double 0 "0", 2 integer 0 "0", 3 false "false", 4 empty string, 5 empty
// array, 6 empty object); null for any other type or when memory runs out.
[[nodiscard]] NodeRecord* NewNode(JsonPool* pool, int32_t type);

// Gives back everything node owns (texts, lists, tables and, without
// recursion, the contents of every descendant) and keeps the node's type:
// containers become empty, strings empty, numbers and booleans 0 without text.
void ClearNode(NodeRecord* node);

// Clears node and gives it a new type with empty contents (no table, no list,
// zero value, no text).
void ResetNode(NodeRecord* node, int32_t type);

// Setters used by the editing operations; false when memory runs out (the
// node is then cleared to the new type).
[[nodiscard]] bool SetStringValue(NodeRecord* node, std::u16string_view text);
[[nodiscard]] bool SetDoubleValue(NodeRecord* node, double value);
[[nodiscard]] bool SetIntegerValue(NodeRecord* node, int64_t value);
void SetBooleanValue(NodeRecord* node, bool value);

// Element or member count (0 for scalars), and the element or member at a
// position (null outside 0..count-1 or for scalars).
[[nodiscard]] int32_t ChildCount(const NodeRecord* node);
[[nodiscard]] NodeRecord* ChildAt(const NodeRecord* node, int32_t index);

}  // namespace veltrane
