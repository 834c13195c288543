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

// Makes the member table on first use. The node must already be an object, so callers reset it to
// that type beforehand. The result is null when no table could be made, and callers treat that as
// a failed operation.
MemberTable* TableOf(NodeRecord* object) {
  if (!object->value.table) object->value.table = MemberTable::Create(object->pool);
  return object->value.table;
}

// The same for arrays: the node must already have the array type, and a null result means that no
// list could be made.
NodeList* ListOf(NodeRecord* array) {
  if (!array->value.list) array->value.list = NodeList::Create(array->pool);
  return array->value.list;
}

// Folds only the ASCII letters: A (65) becomes a (97), while a letter such as U+00C9 stays as it
// is.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Key order in the manner of lstrcmpW: letters compare without case first
// and only a tie puts the lower-case form first; lstrcmpiW stops at the first
// comparison. Beyond ASCII the order is by code unit.
int32_t CompareKeys(const NodeRecord* a, const NodeRecord* b, bool ignoreCase) {
  // A null key is read as empty text and must have a keyLength of 0, or the view would run past
  // the literal.
  std::u16string_view x(a->key ? a->key : u"", static_cast<size_t>(a->keyLength));
  std::u16string_view y(b->key ? b->key : u"", static_cast<size_t>(b->keyLength));
  size_t n = std::min(x.size(), y.size());
  for (size_t k = 0; k < n; ++k) {
    // The first difference after folding decides, so "apple" comes before "Banana", although a
    // capital B has the lower code unit.
    char16_t p = Fold(x[k]), q = Fold(y[k]);
    if (p != q) return p < q ? -1 : 1;
  }
  // When one key is the start of the other, the shorter goes first. This comes before the look at
  // case, so "AB" precedes "abc".
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  if (ignoreCase) return 0;
  for (size_t k = 0; k < n; ++k) {
    // The test is turned round on purpose: lower-case letters have the higher code units, so the
    // higher unit goes first. For "ab" and "aB" the second units are 98 and 66, and "ab" wins.
    if (x[k] != y[k]) return x[k] > y[k] ? -1 : 1;
  }
  // With case respected, only identical keys get here. With case ignored, "ID" and "id" already
  // compared equal above, and their order is left to the sort.
  return 0;
}

}  // namespace

// --- Remove and clear

bool JsonNode::RemoveMemberIn(Form form, std::string_view path, std::string_view key) {
  WideText name(key, form);
  NodeRecord* node = Create(form, path);
  // False does not mean that the tree is unchanged, as the create walk above may already have
  // built or converted nodes on the path.
  if (!node || node->type != kJsonObject || !node->value.table) return false;
  NodeRecord* member = node->value.table->Find(name.View());
  if (!member) return false;
  // The member leaves the table before it is cleared, so the table never leads to a cleared
  // record. With its parent set to null, a handle still held on it no longer reports the old
  // object as its parent.
  node->value.table->Remove(member);
  member->parent = nullptr;
  ClearNode(member);
  return true;
}

bool JsonNode::RemoveMemberW(std::string_view path, std::string_view key) {
  return RemoveMemberIn(kWide, path, key);
}

bool JsonNode::RemoveMember(std::string_view path, std::string_view key) {
  return RemoveMemberIn(kGbk, path, key);
}

bool JsonNode::RemoveElementIn(Form form, std::string_view path, int index) {
  NodeRecord* node = Create(form, path);
  if (!node || node->type != kJsonArray || !node->value.list) return false;
  // The record is fetched before RemoveAt, because afterwards the list no longer leads to it. A
  // null from At ends the call before anything is removed.
  NodeRecord* element = node->value.list->At(index);
  if (!element) return false;
  node->value.list->RemoveAt(index);
  element->parent = nullptr;
  ClearNode(element);
  return true;
}

bool JsonNode::RemoveElement(std::string_view path, int index) {
  return RemoveElementIn(kGbk, path, index);
}

bool JsonNode::RemoveElementW(std::string_view path, int index) {
  return RemoveElementIn(kWide, path, index);
}

// The walk may give null, so ClearNode has to accept it. The copy loops at the end of this file
// rely on that too.
void JsonNode::Clear(std::string_view path) { ClearNode(Create(kGbk, path)); }

void JsonNode::ClearW(std::string_view path) { ClearNode(Create(kWide, path)); }

// --- Adding members

JsonNode JsonNode::AddMemberIn(Form form, std::string_view path, int position, std::string_view key,
                               int type, bool insert) {
  WideText name(key, form);
  NodeRecord* node = Create(form, path);
  if (!node) return JsonNode();
  // The new member is made before the node is converted, so if this fails the node keeps its type
  // and value.
  NodeRecord* fresh = veltrane::NewNode(node->pool, type);
  if (!fresh) return JsonNode();
  // Adding a member to a node of another kind discards what it held: an array becomes an object
  // with just the new key.
  if (node->type != kJsonObject) ResetNode(node, kJsonObject);
  MemberTable* table = TableOf(node);
  int32_t hash = KeyHash(name.View());
  // An existing key keeps its place whatever the position says; only a new
  // key needs a place in the order, and a negative one is none.
  if (insert && position < 0 && table && !table->Find(name.View(), hash)) table = nullptr;
  // Starts out as failed, so a missing table and a refused position take the same way out as a
  // refused Add.
  MemberTable::AddResult added{false, nullptr};
  if (table) added = table->Add(node, fresh, name.View(), hash, position < 0 ? -1 : position);
  if (!added.ok) {
    // The new record is in no table at this point, so nothing else would clear it.
    ClearNode(fresh);
    return JsonNode();
  }
  // Add hands back the member that had this key, and it is cleared only once the new one is in
  // place. Handles onto the old member do not move over to the new one.
  if (added.replaced) ClearNode(added.replaced);
  return JsonNode(fresh);
}

JsonNode JsonNode::AddMember(std::string_view path, std::string_view key, int type) {
  return AddMemberIn(kGbk, path, -1, key, type, false);
}

JsonNode JsonNode::AddMemberW(std::string_view path, std::string_view key, int type) {
  return AddMemberIn(kWide, path, -1, key, type, false);
}

JsonNode JsonNode::InsertMemberW(std::string_view path, int position, std::string_view key,
                                 int type) {
  return AddMemberIn(kWide, path, position, key, type, true);
}

JsonNode JsonNode::InsertMember(std::string_view path, int position, std::string_view key,
                                int type) {
  return AddMemberIn(kGbk, path, position, key, type, true);
}

bool JsonNode::SetMemberFromIn(Form form, std::string_view path, std::string_view key,
                               const JsonNode& source) {
  WideText name(key, form);
  // A detached source is refused before the create walk, so it leaves no new members along the
  // path.
  if (!source.node_) return false;
  NodeRecord* node = Create(form, path);
  if (!node) return false;
  // Copy first: the source may lie inside the node being changed.
  NodeRecord* copy = JsonTreeCopy::Copy(source.node_, node->pool);
  if (!copy) return false;
  // The reset can discard the source itself. With the node [1,2], its first element as source and
  // the key "a", the array goes, but the copy made above survives and the result is {"a":1}.
  if (node->type != kJsonObject) ResetNode(node, kJsonObject);
  MemberTable* table = TableOf(node);
  MemberTable::AddResult added{false, nullptr};
  if (table) added = table->Add(node, copy, name.View(), KeyHash(name.View()), -1);
  if (!added.ok) {
    ClearNode(copy);
    return false;
  }
  // The source may also lie in the replaced member: setting "a" from a.b in {"a":{"b":1}} gives
  // {"a":1}. The copy is already linked in, so the old member can go.
  if (added.replaced) ClearNode(added.replaced);
  return true;
}

bool JsonNode::SetMemberFrom(std::string_view path, std::string_view key, const JsonNode& source) {
  return SetMemberFromIn(kGbk, path, key, source);
}

bool JsonNode::SetMemberFromW(std::string_view path, std::string_view key, const JsonNode& source) {
  return SetMemberFromIn(kWide, path, key, source);
}

// --- Adding elements

JsonNode JsonNode::InsertElementIn(Form form, std::string_view path, int index, int type) {
  // A negative index means append here, so the public Insert methods turn it away before calling;
  // only the Append pair passes -1.
  NodeRecord* node = Create(form, path);
  if (!node) return JsonNode();
  NodeRecord* fresh = veltrane::NewNode(node->pool, type);
  if (!fresh) return JsonNode();
  if (node->type != kJsonArray) ResetNode(node, kJsonArray);
  NodeList* list = ListOf(node);
  bool ok = list && (index < 0 ? list->Append(fresh) : list->Insert(index, fresh));
  // The node has already become an array by now and stays one when the insertion fails; only the
  // new element is cleared.
  if (!ok) {
    ClearNode(fresh);
    return JsonNode();
  }
  // The list is not told its owner, unlike MemberTable::Add, which receives the node. Without this
  // line GetParent on the new element would give a detached handle.
  fresh->parent = node;
  return JsonNode(fresh);
}

JsonNode JsonNode::AppendElement(std::string_view path, int type) {
  return InsertElementIn(kGbk, path, -1, type);
}

JsonNode JsonNode::AppendElementW(std::string_view path, int type) {
  return InsertElementIn(kWide, path, -1, type);
}

JsonNode JsonNode::InsertElement(std::string_view path, int index, int type) {
  // Without this check a negative index would append. Returning before the walk also leaves the
  // path unbuilt.
  if (index < 0) return JsonNode();
  return InsertElementIn(kGbk, path, index, type);
}

JsonNode JsonNode::InsertElementW(std::string_view path, int index, int type) {
  if (index < 0) return JsonNode();
  return InsertElementIn(kWide, path, index, type);
}

bool JsonNode::SetElementFromIn(Form form, std::string_view path, int index,
                                const JsonNode& source) {
  if (!source.node_ || index < 0) return false;
  NodeRecord* node = Create(form, path);
  if (!node) return false;
  // Padding up to the index is bounded like the create walk's, by the nulls
  // it would add, so an element that exists is replaced at any index.
  int32_t present = node->type == kJsonArray ? ChildCount(node) : 0;
  // The first test keeps the difference positive. A node that is not an array counts as 0
  // elements, since it will be reset. With 3 elements and index 5, two nulls are needed. A refusal
  // comes before the copy and the reset, so the node keeps its value.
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
  // Replaces the element by overwriting its slot, so the count and the positions of the others do
  // not change. The old record is unlinked before it is cleared.
  if (index < list->count) {
    NodeRecord* old = list->items[index];
    list->items[index] = copy;
    copy->parent = node;
    old->parent = nullptr;
    ClearNode(old);
    return true;
  }
  // Stops when the count equals the index, so the append after the loop lands exactly there: with
  // 3 elements and index 5, nulls fill 3 and 4 and the copy becomes element 5.
  while (list->count < index) {
    NodeRecord* filler = veltrane::NewNode(node->pool, kJsonNull);
    if (!filler || !list->Append(filler)) {
      // Nulls appended in earlier rounds stay, so a false result can leave the array longer than
      // it was.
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
  return SetElementFromIn(kGbk, path, index, source);
}

bool JsonNode::SetElementFromW(std::string_view path, int index, const JsonNode& source) {
  return SetElementFromIn(kWide, path, index, source);
}

// --- Make, set

bool JsonNode::MakeIn(Form form, std::string_view path, int type) {
  NodeRecord* node = Create(form, path);
  if (!node) return false;
  // A node that already has the type keeps its contents: MakeObject on {"a":1} changes nothing.
  // Use Clear to empty it.
  if (node->type != type) ResetNode(node, type);
  return true;
}

bool JsonNode::MakeObject(std::string_view path) { return MakeIn(kGbk, path, kJsonObject); }
bool JsonNode::MakeObjectW(std::string_view path) { return MakeIn(kWide, path, kJsonObject); }
bool JsonNode::MakeArray(std::string_view path) { return MakeIn(kGbk, path, kJsonArray); }
bool JsonNode::MakeArrayW(std::string_view path) { return MakeIn(kWide, path, kJsonArray); }

bool JsonNode::SetTextIn(Form form, std::string_view path, std::string_view value) {
  WideText text(value, form);
  NodeRecord* node = Create(form, path);
  return node && SetStringValue(node, text.View());
}

bool JsonNode::SetText(std::string_view path, std::string_view value) {
  return SetTextIn(kGbk, path, value);
}

bool JsonNode::SetTextW(std::string_view path, std::string_view value) {
  return SetTextIn(kWide, path, value);
}

namespace {

// The setters' bodies on the node the create walk reached: false when none
// was (or, for numbers, when memory runs out).
bool SetNullOn(NodeRecord* node) {
  if (node) ResetNode(node, kJsonNull);
  return node != nullptr;
}

bool SetBoolOn(NodeRecord* node, bool value) {
  if (node) SetBooleanValue(node, value);
  return node != nullptr;
}

bool SetDoubleOn(NodeRecord* node, double value) { return node && SetDoubleValue(node, value); }

bool SetInt64On(NodeRecord* node, int64_t value) { return node && SetIntegerValue(node, value); }

}  // namespace

bool JsonNode::SetNullW(std::string_view path) { return SetNullOn(Create(kWide, path)); }

bool JsonNode::SetNull(std::string_view path) { return SetNullOn(Create(kGbk, path)); }

bool JsonNode::SetBoolW(std::string_view path, bool value) {
  return SetBoolOn(Create(kWide, path), value);
}

bool JsonNode::SetBool(std::string_view path, bool value) {
  return SetBoolOn(Create(kGbk, path), value);
}

bool JsonNode::SetDoubleW(std::string_view path, double value) {
  return SetDoubleOn(Create(kWide, path), value);
}

bool JsonNode::SetDouble(std::string_view path, double value) {
  return SetDoubleOn(Create(kGbk, path), value);
}

bool JsonNode::SetInt64W(std::string_view path, int64_t value) {
  return SetInt64On(Create(kWide, path), value);
}

bool JsonNode::SetInt64(std::string_view path, int64_t value) {
  return SetInt64On(Create(kGbk, path), value);
}

// Widening to 64 bits keeps every value, so the 32-bit setters need no storage of their own.
bool JsonNode::SetIntW(std::string_view path, int32_t value) { return SetInt64W(path, value); }

bool JsonNode::SetInt(std::string_view path, int32_t value) { return SetInt64(path, value); }

// --- Parse into a node

bool JsonNode::ParseAtIn(Form form, std::string_view path, std::string_view json, int mode) {
  WideText text(json, form);
  // A text converts to at least its terminator, so an empty one still
  // parses. An empty byte array is no text at all: the parser refuses it
  // and leaves the node as it was, where a lone terminator parses as the
  // empty text.
  bool emptyBytes = form == kWide && json.empty();
  // The walk comes before the parse, so nodes built along the path stay even when the text is
  // refused.
  NodeRecord* node = Create(form, path);
  if (!node) return false;
  return JsonParser::Parse(node, text.View().data(), text.View().size(), mode, emptyBytes).code ==
         kParseOk;
}

bool JsonNode::ParseAt(std::string_view path, std::string_view json, int mode) {
  return ParseAtIn(kGbk, path, json, mode);
}

bool JsonNode::ParseAtW(std::string_view path, std::string_view json, int mode) {
  return ParseAtIn(kWide, path, json, mode);
}

// --- Clone

namespace {

JsonNode CloneOf(NodeRecord* node) {
  // The copy goes into the node's own pool. A walk that reached nothing and a failed copy both end
  // as a detached handle.
  return JsonNode(node ? JsonTreeCopy::Copy(node, node->pool) : nullptr);
}

}  // namespace

JsonNode JsonNode::CloneW(std::string_view path) { return CloneOf(Create(kWide, path)); }

JsonNode JsonNode::Clone(std::string_view path) { return CloneOf(Create(kGbk, path)); }

// --- Sorting

bool JsonNode::SortMembersIn(Form form, std::string_view path, bool descending, bool ignoreCase) {
  NodeRecord* node = Read(form, path);
  if (!node || node->type != kJsonObject) return false;
  // An object without a table has nothing to order and still counts as sorted, so the result is
  // true.
  if (MemberTable* table = node->value.table) {
    JsonTreeSort::Sort(table->order.items, table->order.count, [&](NodeRecord* a, NodeRecord* b) {
      // Descending swaps the arguments and does not reverse the finished list, so keys that
      // compare equal stay equal in both directions.
      return descending ? CompareKeys(b, a, ignoreCase) : CompareKeys(a, b, ignoreCase);
    });
  }
  return true;
}

bool JsonNode::SortMembersW(std::string_view path, bool descending, bool ignoreCase) {
  return SortMembersIn(kWide, path, descending, ignoreCase);
}

bool JsonNode::SortMembers(std::string_view path, bool descending, bool ignoreCase) {
  return SortMembersIn(kGbk, path, descending, ignoreCase);
}

void JsonNode::SortWithIn(Form form, std::string_view path, JsonComparator comparator,
                          intptr_t argument) {
  NodeRecord* node = Read(form, path);
  if (!node || !comparator) return;
  NodeList* list = nullptr;
  if (node->type == kJsonObject && node->value.table) list = &node->value.table->order;
  // Objects are sorted through the order list of their table and arrays through their own list.
  // Other types leave the pointer null, and nothing happens.
  if (node->type == kJsonArray) list = node->value.list;
  if (!list) return;
  // The sort receives the items and the count once, so the comparator must not add or remove
  // children of this node while it runs.
  JsonTreeSort::Sort(list->items, list->count,
                     [&](NodeRecord* a, NodeRecord* b) { return comparator(a, b, argument); });
}

void JsonNode::SortWithW(std::string_view path, JsonComparator comparator, intptr_t argument) {
  SortWithIn(kWide, path, comparator, argument);
}

void JsonNode::SortWith(std::string_view path, JsonComparator comparator, intptr_t argument) {
  SortWithIn(kGbk, path, comparator, argument);
}

// --- Merge and bulk copies

bool JsonNode::MergeIn(Form form, std::string_view path, std::string_view json, int mode,
                       bool addMissing) {
  WideText text(json, form);
  if (!node_) return false;
  JsonPool* pool = node_->pool;
  // The text is parsed into a separate node before the create walk, so malformed JSON neither
  // builds the path nor touches the target.
  NodeRecord* parsed = veltrane::NewNode(pool, kJsonObject);
  if (!parsed) return false;
  if (JsonParser::Parse(parsed, text.View().data(), text.View().size(), mode).code != kParseOk) {
    ClearNode(parsed);
    return false;
  }
  NodeRecord* target = Create(form, path);
  bool merged = target && JsonTreeMerge::Merge(target, parsed, addMissing);
  // What was kept has been copied into the target; the parsed tree goes.
  ClearNode(parsed);
  return merged;
}

bool JsonNode::MergeW(std::string_view path, std::string_view json, int mode, bool addMissing) {
  return MergeIn(kWide, path, json, mode, addMissing);
}

bool JsonNode::Merge(std::string_view path, std::string_view json, int mode, bool addMissing) {
  return MergeIn(kGbk, path, json, mode, addMissing);
}

bool JsonNode::CopyMembersFrom(std::string_view path, const JsonNode& source) {
  const NodeRecord* from = source.node_;
  if (!from || from->type != kJsonObject) return false;
  NodeRecord* node = Create(kGbk, path);
  if (!node) return false;
  if (node->type != kJsonObject) ResetNode(node, kJsonObject);
  // Members are copied in order by position, so copying an object into
  // itself replaces each member by its own copy and ends.
  for (int32_t k = 0; k < ChildCount(from); ++k) {
    const NodeRecord* member = ChildAt(from, k);
    // The key gets a string of its own, because in a copy of an object into itself Add replaces
    // the very member it was read from.
    std::u16string key(member->key ? member->key : u"", static_cast<size_t>(member->keyLength));
    NodeRecord* copy = JsonTreeCopy::Copy(member, node->pool);
    MemberTable* table = copy ? TableOf(node) : nullptr;
    MemberTable::AddResult added{false, nullptr};
    // Position -1 puts new keys at the end, while known keys keep their place: {"a":1,"b":2} with
    // {"b":3,"c":4} copied in becomes {"a":1,"b":3,"c":4}.
    if (table) added = table->Add(node, copy, key, KeyHash(key), -1);
    if (!added.ok) {
      // The copy may be null here, when copying was what failed. Members copied in earlier rounds
      // stay in the target.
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
  NodeRecord* node = Create(kGbk, path);
  if (!node) return false;
  if (node->type != kJsonArray) ResetNode(node, kJsonArray);
  // The count is taken first so that appending an array to itself ends.
  int32_t count = ChildCount(from);
  for (int32_t k = 0; k < count; ++k) {
    // The child is fetched by index in each round, since appending to the same array may move its
    // items. Appending [1,2] to itself takes two rounds and gives [1,2,1,2].
    NodeRecord* copy = JsonTreeCopy::Copy(ChildAt(from, k), node->pool);
    NodeList* list = copy ? ListOf(node) : nullptr;
    if (!list || !list->Append(copy)) {
      // As with the members, this may be a null copy, and elements appended before the failure are
      // kept.
      ClearNode(copy);
      return false;
    }
    copy->parent = node;
  }
  return true;
}

}  // namespace veltrane
