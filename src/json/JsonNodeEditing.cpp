// The editing half of JsonNode: removing, adding and setting values, copies,
// parsing into a node, sorting and merging. Every path here goes through the
// create walk except the two sort families.
#include <algorithm>

#include "json/JsonNode.h"
#include "json/JsonParser.h"
#include "json/JsonPath.h"
#include "json/JsonPool.h"
#include "json/JsonTreeCopy.h"
#include "json/JsonTreeMerge.h"
#include "json/JsonTreeSort.h"
#include "json/MemberTable.h"
#include "json/NodeList.h"
#include "json/WideText.h"

namespace veltrane {
namespace {

constexpr auto kGbk = WideText::Form::kGbk;
constexpr auto kWide = WideText::Form::kWide;

MemberTable* TableOf(NodeRecord* object) {
  if (!object->value.table) object->value.table = MemberTable::Create(object->pool);
  return object->value.table;
}

NodeList* ListOf(NodeRecord* array) {
  if (!array->value.list) array->value.list = NodeList::Create(array->pool);
  return array->value.list;
}

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Key order in the manner of lstrcmpW: letters compare without case first
// and only a tie puts the lower-case form first; lstrcmpiW stops at the first
// comparison. Beyond ASCII the order is by code unit.
int32_t CompareKeys(const NodeRecord* a, const NodeRecord* b, bool ignoreCase) {
  std::u16string_view x(a->key ? a->key : u"", static_cast<size_t>(a->keyLength));
  std::u16string_view y(b->key ? b->key : u"", static_cast<size_t>(b->keyLength));
  size_t n = std::min(x.size(), y.size());
  for (size_t k = 0; k < n; ++k) {
    char16_t p = Fold(x[k]), q = Fold(y[k]);
    if (p != q) return p < q ? -1 : 1;
  }
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  if (ignoreCase) return 0;
  for (size_t k = 0; k < n; ++k) {
    if (x[k] != y[k]) return x[k] > y[k] ? -1 : 1;
  }
  return 0;
}

}  // namespace

// --- Remove and clear

bool JsonNode::RemoveMemberAt(std::u16string_view path, std::u16string_view key) {
  NodeRecord* node = Create(path);
  if (!node || node->type != kJsonObject || !node->value.table) return false;
  NodeRecord* member = node->value.table->Find(key);
  if (!member) return false;
  node->value.table->Remove(member);
  member->parent = nullptr;
  ClearNode(member);
  return true;
}

bool JsonNode::RemoveMemberW(std::string_view path, std::string_view key) {
  return RemoveMemberAt(WideText(path, kWide).View(), WideText(key, kWide).View());
}

bool JsonNode::RemoveMember(std::string_view path, std::string_view key) {
  return RemoveMemberAt(WideText(path, kGbk).View(), WideText(key, kGbk).View());
}

bool JsonNode::RemoveElementAt(std::u16string_view path, int index) {
  NodeRecord* node = Create(path);
  if (!node || node->type != kJsonArray || !node->value.list) return false;
  NodeRecord* element = node->value.list->At(index);
  if (!element) return false;
  node->value.list->RemoveAt(index);
  element->parent = nullptr;
  ClearNode(element);
  return true;
}

bool JsonNode::RemoveElement(std::string_view path, int index) {
  return RemoveElementAt(WideText(path, kGbk).View(), index);
}

bool JsonNode::RemoveElementW(std::string_view path, int index) {
  return RemoveElementAt(WideText(path, kWide).View(), index);
}

void JsonNode::Clear(std::string_view path) { ClearNode(Create(WideText(path, kGbk).View())); }

void JsonNode::ClearW(std::string_view path) { ClearNode(Create(WideText(path, kWide).View())); }

// --- Adding members

JsonNode JsonNode::AddMemberAt(std::u16string_view path, int position, std::u16string_view key,
                               int type, bool insert) {
  NodeRecord* node = Create(path);
  if (!node) return JsonNode();
  NodeRecord* fresh = veltrane::NewNode(node->pool, type);
  if (!fresh) return JsonNode();
  if (node->type != kJsonObject) ResetNode(node, kJsonObject);
  MemberTable* table = TableOf(node);
  int32_t hash = KeyHash(key);
  // An existing key keeps its place whatever the position says; only a new
  // key needs a place in the order, and a negative one is none.
  if (insert && position < 0 && table && !table->Find(key, hash)) table = nullptr;
  MemberTable::AddResult added{false, nullptr};
  if (table) added = table->Add(node, fresh, key, hash, position < 0 ? -1 : position);
  if (!added.ok) {
    ClearNode(fresh);
    return JsonNode();
  }
  if (added.replaced) ClearNode(added.replaced);
  return JsonNode(fresh);
}

JsonNode JsonNode::AddMember(std::string_view path, std::string_view key, int type) {
  return AddMemberAt(WideText(path, kGbk).View(), -1, WideText(key, kGbk).View(), type, false);
}

JsonNode JsonNode::AddMemberW(std::string_view path, std::string_view key, int type) {
  return AddMemberAt(WideText(path, kWide).View(), -1, WideText(key, kWide).View(), type, false);
}

JsonNode JsonNode::InsertMemberW(std::string_view path, int position, std::string_view key,
                                 int type) {
  return AddMemberAt(WideText(path, kWide).View(), position, WideText(key, kWide).View(), type,
                     true);
}

JsonNode JsonNode::InsertMember(std::string_view path, int position, std::string_view key,
                                int type) {
  return AddMemberAt(WideText(path, kGbk).View(), position, WideText(key, kGbk).View(), type, true);
}

bool JsonNode::SetMemberFromAt(std::u16string_view path, std::u16string_view key,
                               const JsonNode& source) {
  if (!source.node_) return false;
  NodeRecord* node = Create(path);
  if (!node) return false;
  // Copy first: the source may lie inside the node being changed.
  NodeRecord* copy = JsonTreeCopy::Copy(source.node_, node->pool);
  if (!copy) return false;
  if (node->type != kJsonObject) ResetNode(node, kJsonObject);
  MemberTable* table = TableOf(node);
  MemberTable::AddResult added{false, nullptr};
  if (table) added = table->Add(node, copy, key, KeyHash(key), -1);
  if (!added.ok) {
    ClearNode(copy);
    return false;
  }
  if (added.replaced) ClearNode(added.replaced);
  return true;
}

bool JsonNode::SetMemberFrom(std::string_view path, std::string_view key, const JsonNode& source) {
  return SetMemberFromAt(WideText(path, kGbk).View(), WideText(key, kGbk).View(), source);
}

bool JsonNode::SetMemberFromW(std::string_view path, std::string_view key, const JsonNode& source) {
  return SetMemberFromAt(WideText(path, kWide).View(), WideText(key, kWide).View(), source);
}

// --- Adding elements

JsonNode JsonNode::InsertElementAt(std::u16string_view path, int index, int type) {
  NodeRecord* node = Create(path);
  if (!node) return JsonNode();
  NodeRecord* fresh = veltrane::NewNode(node->pool, type);
  if (!fresh) return JsonNode();
  if (node->type != kJsonArray) ResetNode(node, kJsonArray);
  NodeList* list = ListOf(node);
  bool ok = list && (index < 0 ? list->Append(fresh) : list->Insert(index, fresh));
  if (!ok) {
    ClearNode(fresh);
    return JsonNode();
  }
  fresh->parent = node;
  return JsonNode(fresh);
}

JsonNode JsonNode::AppendElement(std::string_view path, int type) {
  return InsertElementAt(WideText(path, kGbk).View(), -1, type);
}

JsonNode JsonNode::AppendElementW(std::string_view path, int type) {
  return InsertElementAt(WideText(path, kWide).View(), -1, type);
}

JsonNode JsonNode::InsertElement(std::string_view path, int index, int type) {
  if (index < 0) return JsonNode();
  return InsertElementAt(WideText(path, kGbk).View(), index, type);
}

JsonNode JsonNode::InsertElementW(std::string_view path, int index, int type) {
  if (index < 0) return JsonNode();
  return InsertElementAt(WideText(path, kWide).View(), index, type);
}

bool JsonNode::SetElementFromAt(std::u16string_view path, int index, const JsonNode& source) {
  if (!source.node_ || index < 0) return false;
  NodeRecord* node = Create(path);
  if (!node) return false;
  // Padding up to the index is bounded like the create walk's, by the nulls
  // it would add, so an element that exists is replaced at any index.
  int32_t present = node->type == kJsonArray ? ChildCount(node) : 0;
  if (index > present && index - present > JsonPath::kMaxPaddingNulls) return false;
  NodeRecord* copy = JsonTreeCopy::Copy(source.node_, node->pool);
  if (!copy) return false;
  if (node->type != kJsonArray) ResetNode(node, kJsonArray);
  NodeList* list = ListOf(node);
  if (!list) {
    ClearNode(copy);
    return false;
  }
  JsonPool::Hold hold(*node->pool);
  if (index < list->count) {
    NodeRecord* old = list->items[index];
    list->items[index] = copy;
    copy->parent = node;
    old->parent = nullptr;
    ClearNode(old);
    return true;
  }
  while (list->count < index) {
    NodeRecord* filler = veltrane::NewNode(node->pool, kJsonNull);
    if (!filler || !list->Append(filler)) {
      ClearNode(copy);
      return false;
    }
    filler->parent = node;
  }
  if (!list->Append(copy)) {
    ClearNode(copy);
    return false;
  }
  copy->parent = node;
  return true;
}

bool JsonNode::SetElementFrom(std::string_view path, int index, const JsonNode& source) {
  return SetElementFromAt(WideText(path, kGbk).View(), index, source);
}

bool JsonNode::SetElementFromW(std::string_view path, int index, const JsonNode& source) {
  return SetElementFromAt(WideText(path, kWide).View(), index, source);
}

// --- Make, set

bool JsonNode::MakeAt(std::u16string_view path, int type) {
  NodeRecord* node = Create(path);
  if (!node) return false;
  if (node->type != type) ResetNode(node, type);
  return true;
}

bool JsonNode::MakeObject(std::string_view path) {
  return MakeAt(WideText(path, kGbk).View(), kJsonObject);
}
bool JsonNode::MakeObjectW(std::string_view path) {
  return MakeAt(WideText(path, kWide).View(), kJsonObject);
}
bool JsonNode::MakeArray(std::string_view path) {
  return MakeAt(WideText(path, kGbk).View(), kJsonArray);
}
bool JsonNode::MakeArrayW(std::string_view path) {
  return MakeAt(WideText(path, kWide).View(), kJsonArray);
}

bool JsonNode::SetTextAt(std::u16string_view path, std::u16string_view value) {
  NodeRecord* node = Create(path);
  return node && SetStringValue(node, value);
}

bool JsonNode::SetText(std::string_view path, std::string_view value) {
  return SetTextAt(WideText(path, kGbk).View(), WideText(value, kGbk).View());
}

bool JsonNode::SetTextW(std::string_view path, std::string_view value) {
  return SetTextAt(WideText(path, kWide).View(), WideText(value, kWide).View());
}

bool JsonNode::SetNullW(std::string_view path) {
  NodeRecord* node = Create(WideText(path, kWide).View());
  if (node) ResetNode(node, kJsonNull);
  return node != nullptr;
}

bool JsonNode::SetNull(std::string_view path) {
  NodeRecord* node = Create(WideText(path, kGbk).View());
  if (node) ResetNode(node, kJsonNull);
  return node != nullptr;
}

bool JsonNode::SetBoolW(std::string_view path, bool value) {
  NodeRecord* node = Create(WideText(path, kWide).View());
  if (node) SetBooleanValue(node, value);
  return node != nullptr;
}

bool JsonNode::SetBool(std::string_view path, bool value) {
  NodeRecord* node = Create(WideText(path, kGbk).View());
  if (node) SetBooleanValue(node, value);
  return node != nullptr;
}

bool JsonNode::SetDoubleW(std::string_view path, double value) {
  NodeRecord* node = Create(WideText(path, kWide).View());
  return node && SetDoubleValue(node, value);
}

bool JsonNode::SetDouble(std::string_view path, double value) {
  NodeRecord* node = Create(WideText(path, kGbk).View());
  return node && SetDoubleValue(node, value);
}

bool JsonNode::SetInt64W(std::string_view path, int64_t value) {
  NodeRecord* node = Create(WideText(path, kWide).View());
  return node && SetIntegerValue(node, value);
}

bool JsonNode::SetInt64(std::string_view path, int64_t value) {
  NodeRecord* node = Create(WideText(path, kGbk).View());
  return node && SetIntegerValue(node, value);
}

bool JsonNode::SetIntW(std::string_view path, int32_t value) { return SetInt64W(path, value); }

bool JsonNode::SetInt(std::string_view path, int32_t value) { return SetInt64(path, value); }

// --- Parse into a node

bool JsonNode::ParseAtAt(std::u16string_view path, std::u16string_view json, bool emptyBytes,
                         int mode) {
  NodeRecord* node = Create(path);
  if (!node) return false;
  return JsonParser::Parse(node, json.data(), json.size(), mode, emptyBytes).code ==
         JsonParser::kOk;
}

bool JsonNode::ParseAt(std::string_view path, std::string_view json, int mode) {
  // A text converts to at least its terminator, so an empty one still parses.
  return ParseAtAt(WideText(path, kGbk).View(), WideText(json, kGbk).View(), false, mode);
}

bool JsonNode::ParseAtW(std::string_view path, std::string_view json, int mode) {
  // An empty byte array is no text at all: the parser refuses it and leaves
  // the node as it was, where a lone terminator parses as the empty text.
  return ParseAtAt(WideText(path, kWide).View(), WideText(json, kWide).View(), json.empty(), mode);
}

// --- Clone

JsonNode JsonNode::CloneAt(std::u16string_view path) {
  NodeRecord* node = Create(path);
  return JsonNode(node ? JsonTreeCopy::Copy(node, node->pool) : nullptr);
}

JsonNode JsonNode::CloneW(std::string_view path) { return CloneAt(WideText(path, kWide).View()); }

JsonNode JsonNode::Clone(std::string_view path) { return CloneAt(WideText(path, kGbk).View()); }

// --- Sorting

bool JsonNode::SortMembersAt(std::u16string_view path, bool descending, bool ignoreCase) {
  NodeRecord* node = Read(path);
  if (!node || node->type != kJsonObject) return false;
  if (MemberTable* table = node->value.table) {
    JsonTreeSort::Sort(table->order.items, table->order.count, [&](NodeRecord* a, NodeRecord* b) {
      return descending ? CompareKeys(b, a, ignoreCase) : CompareKeys(a, b, ignoreCase);
    });
  }
  return true;
}

bool JsonNode::SortMembersW(std::string_view path, bool descending, bool ignoreCase) {
  return SortMembersAt(WideText(path, kWide).View(), descending, ignoreCase);
}

bool JsonNode::SortMembers(std::string_view path, bool descending, bool ignoreCase) {
  return SortMembersAt(WideText(path, kGbk).View(), descending, ignoreCase);
}

void JsonNode::SortWithAt(std::u16string_view path, JsonComparator comparator, intptr_t argument) {
  NodeRecord* node = Read(path);
  if (!node || !comparator) return;
  NodeList* list = nullptr;
  if (node->type == kJsonObject && node->value.table) list = &node->value.table->order;
  if (node->type == kJsonArray) list = node->value.list;
  if (!list) return;
  JsonTreeSort::Sort(list->items, list->count,
                     [&](NodeRecord* a, NodeRecord* b) { return comparator(a, b, argument); });
}

void JsonNode::SortWithW(std::string_view path, JsonComparator comparator, intptr_t argument) {
  SortWithAt(WideText(path, kWide).View(), comparator, argument);
}

void JsonNode::SortWith(std::string_view path, JsonComparator comparator, intptr_t argument) {
  SortWithAt(WideText(path, kGbk).View(), comparator, argument);
}

// --- Merge and bulk copies

bool JsonNode::MergeAt(std::u16string_view path, std::u16string_view json, int mode,
                       bool addMissing) {
  if (!node_) return false;
  JsonPool* pool = node_->pool;
  NodeRecord* parsed = veltrane::NewNode(pool, kJsonObject);
  if (!parsed) return false;
  if (JsonParser::Parse(parsed, json.data(), json.size(), mode).code != JsonParser::kOk) {
    ClearNode(parsed);
    return false;
  }
  NodeRecord* target = Create(path);
  bool merged = target && JsonTreeMerge::Merge(target, parsed, addMissing);
  // What was kept has been copied into the target; the parsed tree goes.
  ClearNode(parsed);
  return merged;
}

bool JsonNode::MergeW(std::string_view path, std::string_view json, int mode, bool addMissing) {
  return MergeAt(WideText(path, kWide).View(), WideText(json, kWide).View(), mode, addMissing);
}

bool JsonNode::Merge(std::string_view path, std::string_view json, int mode, bool addMissing) {
  return MergeAt(WideText(path, kGbk).View(), WideText(json, kGbk).View(), mode, addMissing);
}

bool JsonNode::CopyMembersFrom(std::string_view path, const JsonNode& source) {
  const NodeRecord* from = source.node_;
  if (!from || from->type != kJsonObject) return false;
  NodeRecord* node = Create(WideText(path, kGbk).View());
  if (!node) return false;
  if (node->type != kJsonObject) ResetNode(node, kJsonObject);
  // Members are copied in order by position, so copying an object into
  // itself replaces each member by its own copy and ends.
  for (int32_t k = 0; k < ChildCount(from); ++k) {
    const NodeRecord* member = ChildAt(from, k);
    std::u16string key(member->key ? member->key : u"", static_cast<size_t>(member->keyLength));
    NodeRecord* copy = JsonTreeCopy::Copy(member, node->pool);
    MemberTable* table = copy ? TableOf(node) : nullptr;
    MemberTable::AddResult added{false, nullptr};
    if (table) added = table->Add(node, copy, key, KeyHash(key), -1);
    if (!added.ok) {
      ClearNode(copy);
      return false;
    }
    if (added.replaced) ClearNode(added.replaced);
  }
  return true;
}

bool JsonNode::AppendElementsFrom(std::string_view path, const JsonNode& source) {
  const NodeRecord* from = source.node_;
  if (!from || from->type != kJsonArray) return false;
  NodeRecord* node = Create(WideText(path, kGbk).View());
  if (!node) return false;
  if (node->type != kJsonArray) ResetNode(node, kJsonArray);
  // The count is taken first so that appending an array to itself ends.
  int32_t count = ChildCount(from);
  for (int32_t k = 0; k < count; ++k) {
    NodeRecord* copy = JsonTreeCopy::Copy(ChildAt(from, k), node->pool);
    NodeList* list = copy ? ListOf(node) : nullptr;
    if (!list || !list->Append(copy)) {
      ClearNode(copy);
      return false;
    }
    copy->parent = node;
  }
  return true;
}

}  // namespace veltrane
