/*
 * Creates nodes, replaces their values and takes whole trees apart. Each setter first passes
 * through ResetNode and ClearNode to ReleaseOwn, which gives back the old contents, and then
 * stores the new value with its text. The type says which field of the value union is live, and
 * the shared flags say which texts must not go back to the pool.
 */
#include "json/NodeRecord.h"

#include <cstring>
#include <vector>

#include "json/JsonNumbers.h"
#include "json/JsonPool.h"
#include "json/MemberTable.h"
#include "json/NodeList.h"

namespace veltrane {

const char16_t kTrueText[] = u"true";
const char16_t kFalseText[] = u"false";
const char16_t kNullText[] = u"null";

namespace {

// Gives back what node itself owns and hands its children to pending; the
// record keeps its type, its key and its place in its parent.
void ReleaseOwn(NodeRecord* node, std::vector<NodeRecord*>& pending) {
  JsonPool* pool = node->pool;
  switch (node->type) {
    case kJsonString:
      // A string node keeps its characters in value.string and has no text, so one flag can serve
      // both fields.
      if (!(node->flags & NodeRecord::kTextShared)) pool->Release(node->value.string);
      break;
    case kJsonArray:
      if (NodeList* list = node->value.list) {
        // Children are collected before Dispose, which may free the array they are listed in.
        for (int32_t i = 0; i < list->count; ++i) pending.push_back(list->items[i]);
        list->Dispose();
      }
      break;
    case kJsonObject:
      if (MemberTable* table = node->value.table) {
        for (int32_t i = 0; i < table->order.count; ++i) {
          NodeRecord* member = table->order.items[i];
          // Keys are released here because the table's Dispose gives back only its arrays and
          // record.
          if (!(member->flags & NodeRecord::kKeyShared)) pool->Release(member->key);
          member->key = nullptr;
          member->keyLength = 0;
          member->flags &= ~NodeRecord::kKeyShared;
          pending.push_back(member);
        }
        table->Dispose();
      }
      break;
    default:
      break;
  }
  if (node->text && !(node->flags & NodeRecord::kTextShared)) pool->Release(node->text);
  node->text = nullptr;
  // Clears the whole union, so a container reads as empty and a repeated call finds no pointer to
  // release again.
  node->value.bits = 0;
  node->flags &= ~NodeRecord::kTextShared;
}

}  // namespace

size_t TextLength(const char16_t* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Only n units are written; the closing NUL is the zero already in the pool's memory. A view of
// "ab", NUL, "c" has size 4 but gives n = 2 and 6 bytes. Empty text still yields a lone NUL, so
// null here means the allocation failed.
char16_t* CopyText(JsonPool* pool, std::u16string_view text) {
  size_t n = 0;
  while (n < text.size() && text[n]) ++n;
  auto* copy = static_cast<char16_t*>(pool->Allocate((n + 1) * sizeof(char16_t)));
  if (copy && n) std::memcpy(copy, text.data(), n * sizeof(char16_t));
  return copy;
}

void ClearNode(NodeRecord* node) {
  if (!node) return;
  bool leaf = node->type != kJsonArray && node->type != kJsonObject;
  // list and table share the union's storage, so both tests look at the same pointer. Nodes that
  // pass have no children to queue.
  if (leaf || (!node->value.list && !node->value.table)) {
    std::vector<NodeRecord*> none;
    ReleaseOwn(node, none);
    return;
  }
  // Deep trees are taken apart without recursion: the records stay in the
  // pool, so a child can be visited after its parent let go of it.
  std::vector<NodeRecord*> pending;
  ReleaseOwn(node, pending);
  // For [[1],2] the queue starts with [1] and 2; 2 is emptied first, then [1], which queues its 1.
  // Pointers to descendants stay valid but lead to emptied, detached nodes.
  while (!pending.empty()) {
    NodeRecord* child = pending.back();
    pending.pop_back();
    ReleaseOwn(child, pending);
    child->parent = nullptr;
    child->nextInBucket = nullptr;
  }
}

// The type changes only after clearing, since ReleaseOwn needs the old one to know what the union
// holds.
void ResetNode(NodeRecord* node, int32_t type) {
  ClearNode(node);
  node->type = type;
}

NodeRecord* NewNode(JsonPool* pool, int32_t type) {
  if (!pool || type < kJsonNull || type > kJsonObject) return nullptr;
  auto* node = static_cast<NodeRecord*>(pool->Allocate(sizeof(NodeRecord)));
  if (!node) return nullptr;
  node->pool = pool;
  node->type = type;
  switch (type) {
    case kJsonDouble:
    case kJsonInteger:
      node->text = CopyText(pool, u"0");
      if (!node->text) return nullptr;
      break;
    case kJsonBoolean:
      node->text = const_cast<char16_t*>(kFalseText);
      // The text is a constant; without this flag ReleaseOwn would pass it to the pool.
      node->flags |= NodeRecord::kTextShared;
      break;
    default:
      break;
  }
  return node;
}

// text must not point into this node's own string, which is released before the copy is made.
bool SetStringValue(NodeRecord* node, std::u16string_view text) {
  ResetNode(node, kJsonString);
  size_t n = 0;
  while (n < text.size() && text[n]) ++n;
  // An empty string is stored as a null pointer, so past this point null can only mean a failed
  // copy.
  if (n == 0) return true;
  node->value.string = CopyText(node->pool, text.substr(0, n));
  return node->value.string != nullptr;
}

bool SetDoubleValue(NodeRecord* node, double value) {
  ResetNode(node, kJsonDouble);
  node->value.number = value;
  char16_t buffer[JsonNumbers::kFormatCapacity];
  size_t n = JsonNumbers::FormatDouble(value, buffer);
  // The number and its text must change together, as the JSON writer prints the text.
  node->text = CopyText(node->pool, std::u16string_view(buffer, n));
  return node->text != nullptr;
}

bool SetIntegerValue(NodeRecord* node, int64_t value) {
  ResetNode(node, kJsonInteger);
  node->value.integer = value;
  char16_t buffer[JsonNumbers::kFormatCapacity];
  size_t n = JsonNumbers::FormatInteger(value, buffer);
  node->text = CopyText(node->pool, std::u16string_view(buffer, n));
  return node->text != nullptr;
}

void SetBooleanValue(NodeRecord* node, bool value) {
  ResetNode(node, kJsonBoolean);
  node->value.boolean = value ? 1 : 0;
  node->text = const_cast<char16_t*>(value ? kTrueText : kFalseText);
  // Set again on every call, because ResetNode has just cleared it.
  node->flags |= NodeRecord::kTextShared;
}

int32_t ChildCount(const NodeRecord* node) {
  if (!node) return 0;
  if (node->type == kJsonArray) return node->value.list ? node->value.list->count : 0;
  if (node->type == kJsonObject) return node->value.table ? node->value.table->count : 0;
  return 0;
}

// Objects answer from the order list while ChildCount reads the table's count; the two agree
// because Add and Remove update both.
NodeRecord* ChildAt(const NodeRecord* node, int32_t index) {
  if (!node) return nullptr;
  if (node->type == kJsonArray && node->value.list) return node->value.list->At(index);
  if (node->type == kJsonObject && node->value.table) return node->value.table->order.At(index);
  return nullptr;
}

}  // namespace veltrane
