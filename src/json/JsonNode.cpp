/*
 * Answers questions about a JSON tree through a handle onto one of its nodes: JSON text, type,
 * parent, keys, children and typed values. Each public call picks a text form, which decides how
 * its path and key are decoded and how a text result is encoded. The path is walked to a node
 * record, and a small helper turns that record, or null when nothing was reached, into the result,
 * so a missing path and a detached handle give the same default. Lookups walk without changing the
 * tree; the GetNode pair uses the creating walk that the editing operations share.
 */
#include "json/JsonNode.h"

#include "json/JsonNumbers.h"
#include "json/JsonPath.h"
#include "json/JsonPool.h"
#include "json/JsonWriter.h"
#include "json/MemberTable.h"
#include "json/NodeList.h"
#include "json/TextBuilder.h"
#include "json/WideText.h"

namespace veltrane {
namespace {

constexpr auto kGbk = WideText::Form::kGbk;
constexpr auto kWide = WideText::Form::kWide;

// A text result in the operation's form.
std::string Result(std::u16string_view text, WideText::Form form) {
  return form == kWide ? WideText::ToWide(text) : WideText::ToGbk(text);
}

}  // namespace

// Null stands both for a detached handle and for a path that leads nowhere. An empty path is
// answered with the handle's own node before any JsonPath is built.
NodeRecord* JsonNode::Read(Form form, std::string_view path) const {
  if (!node_) return nullptr;
  WideText steps(path, form);
  if (steps.View().empty()) return node_;
  return JsonPath(steps.View()).Read(node_);
}

// Const covers only the handle: the walk may still add to the tree below it. The hold on the pool
// is taken once the JsonPath is built and lasts until the walk returns.
NodeRecord* JsonNode::Create(Form form, std::string_view path) const {
  if (!node_) return nullptr;
  WideText steps(path, form);
  if (steps.View().empty()) return node_;
  JsonPath walk(steps.View());
  JsonPool::Hold hold(*node_->pool);
  return walk.Create(node_);
}

// --- ToJson

std::string JsonNode::ToJsonIn(Form form, std::string_view path, bool pretty, bool escape,
                               int capacity) const {
  const NodeRecord* node = Read(form, path);
  if (!node) return Result({}, form);
  // A negative capacity cast to size_t would become a huge number, so zero and below are passed on
  // as 0.
  TextBuilder out(node->pool, capacity > 0 ? static_cast<size_t>(capacity) : 0);
  // A failed write gives the same empty text as a missing node; the part already written is
  // dropped with the builder.
  if (!JsonWriter::Write(node, pretty, escape, out)) return Result({}, form);
  return Result(out.View(), form);
}

std::string JsonNode::ToJsonW(std::string_view path, bool pretty, bool escape, int capacity) const {
  return ToJsonIn(kWide, path, pretty, escape, capacity);
}

std::string JsonNode::ToJson(std::string_view path, bool pretty, bool escape, int capacity) const {
  return ToJsonIn(kGbk, path, pretty, escape, capacity);
}

// --- Type, parent, count

namespace {

int TypeOf(const NodeRecord* node) { return node ? node->type : kJsonMissing; }

// A record without a parent, such as a member that has been removed, gives a detached handle.
JsonNode ParentOf(const NodeRecord* node) { return JsonNode(node ? node->parent : nullptr); }

}  // namespace

int JsonNode::GetType(std::string_view path) const { return TypeOf(Read(kGbk, path)); }

int JsonNode::GetTypeW(std::string_view path) const { return TypeOf(Read(kWide, path)); }

JsonNode JsonNode::GetParent(std::string_view path) const { return ParentOf(Read(kGbk, path)); }

JsonNode JsonNode::GetParentW(std::string_view path) const { return ParentOf(Read(kWide, path)); }

int JsonNode::GetCount(std::string_view path) const { return ChildCount(Read(kGbk, path)); }

int JsonNode::GetCountW(std::string_view path) const { return ChildCount(Read(kWide, path)); }

NodeRecord* JsonNode::NewNode(int type) const {
  // The qualified name is needed: inside the class a plain NewNode would find this method and hide
  // the free function.
  return node_ ? veltrane::NewNode(node_->pool, type) : nullptr;
}

// --- Members and elements by key or index

JsonNode JsonNode::GetMemberIn(Form form, std::string_view path, std::string_view key) const {
  WideText name(key, form);
  const NodeRecord* node = Read(form, path);
  // The table of an object may still be null, which counts as having no members.
  if (!node || node->type != kJsonObject || !node->value.table) return JsonNode();
  // The key is looked up whole and not split into steps, so a member named "a.b" is found here,
  // while the path "a.b" means b inside a.
  return JsonNode(node->value.table->Find(name.View()));
}

JsonNode JsonNode::GetMember(std::string_view path, std::string_view key) const {
  return GetMemberIn(kGbk, path, key);
}

JsonNode JsonNode::GetMemberW(std::string_view path, std::string_view key) const {
  return GetMemberIn(kWide, path, key);
}

namespace {

std::u16string_view KeyOf(const NodeRecord* node) {
  return node && node->key ? std::u16string_view(node->key, node->keyLength)
                           : std::u16string_view();
}

}  // namespace

std::string JsonNode::GetKeyW(std::string_view path) const {
  return Result(KeyOf(Read(kWide, path)), kWide);
}

std::string JsonNode::GetKey(std::string_view path) const {
  return Result(KeyOf(Read(kGbk, path)), kGbk);
}

JsonNode JsonNode::GetElement(std::string_view path, int index) const {
  return JsonNode(ChildAt(Read(kGbk, path), index));
}

JsonNode JsonNode::GetElementW(std::string_view path, int index) const {
  return JsonNode(ChildAt(Read(kWide, path), index));
}

bool JsonNode::ExistsIn(Form form, std::string_view path) const {
  if (!node_) return false;
  JsonPath steps(WideText(path, form).View());
  // A path without steps gives false here, although the read walk takes an empty path as the node
  // itself: on an attached object GetType() gives kJsonObject and Exists("") gives false.
  return steps.StepCount() > 0 && steps.Read(node_) != nullptr;
}

bool JsonNode::ExistsW(std::string_view path) const { return ExistsIn(kWide, path); }

bool JsonNode::Exists(std::string_view path) const { return ExistsIn(kGbk, path); }

// Looking up a node this way can change the tree, as missing members on the path are built. Exists
// and GetMember leave it alone.
JsonNode JsonNode::GetNode(std::string_view path) { return JsonNode(Create(kGbk, path)); }

JsonNode JsonNode::GetNodeW(std::string_view path) { return JsonNode(Create(kWide, path)); }

// --- Typed getters

namespace {

// Gives the record's number text without looking at its type, where TextOf reads that field for
// numbers only.
std::u16string_view NumberTextOf(const NodeRecord* node) {
  return node ? TextView(node->text) : std::u16string_view();
}

// Numbers give their stored text and are not formatted again from the value. Null, arrays, objects
// and a missing node give empty text.
std::u16string_view TextOf(const NodeRecord* node) {
  if (!node) return {};
  switch (node->type) {
    case kJsonDouble:
    case kJsonInteger:
      return TextView(node->text);
    case kJsonBoolean:
      return node->value.boolean ? std::u16string_view(kTrueText) : std::u16string_view(kFalseText);
    case kJsonString:
      return TextView(node->value.string);
    default:
      return {};
  }
}

// Strings are not read, so the text "true" or "1" gives false here, although DoubleOf and Int64Of
// do parse strings. Any number other than zero is true, 0.5 included.
bool BoolOf(const NodeRecord* node) {
  if (!node) return false;
  switch (node->type) {
    case kJsonDouble:
      return node->value.number != 0;
    case kJsonInteger:
      return node->value.integer != 0;
    case kJsonBoolean:
      return node->value.boolean != 0;
    default:
      return false;
  }
}

double DoubleOf(const NodeRecord* node) {
  if (!node) return 0;
  switch (node->type) {
    case kJsonDouble:
      return node->value.number;
    case kJsonInteger:
      // A double holds whole numbers exactly only up to 2^53, so 9007199254740993 comes out as
      // 9007199254740992.
      return static_cast<double>(node->value.integer);
    case kJsonBoolean:
      return node->value.boolean ? 1 : 0;
    case kJsonString:
      return JsonNumbers::ReadDouble(TextView(node->value.string));
    default:
      return 0;
  }
}

int64_t Int64Of(const NodeRecord* node) {
  if (!node) return 0;
  switch (node->type) {
    case kJsonDouble:
      // Goes through the helper because a plain cast of a double outside the int64 range is
      // undefined in C++.
      return JsonNumbers::TruncateToInt64(node->value.number);
    case kJsonInteger:
      return node->value.integer;
    case kJsonBoolean:
      return node->value.boolean ? 1 : 0;
    case kJsonString:
      return JsonNumbers::ReadInt64(TextView(node->value.string));
    default:
      return 0;
  }
}

int32_t IntOf(const NodeRecord* node) {
  if (node && node->type == kJsonString)
    return JsonNumbers::ReadInt32(TextView(node->value.string));
  // Keeps the low 32 bits of the 64-bit value: 4294967297 gives 1 and 2147483648 gives
  // -2147483648. Strings never get here, as they have a 32-bit reader of their own.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Int64Of(node))));
}

}  // namespace

std::string JsonNode::GetNumberText(std::string_view path) const {
  return Result(NumberTextOf(Read(kGbk, path)), kGbk);
}
std::string JsonNode::GetNumberTextW(std::string_view path) const {
  return Result(NumberTextOf(Read(kWide, path)), kWide);
}
std::string JsonNode::GetText(std::string_view path) const {
  return Result(TextOf(Read(kGbk, path)), kGbk);
}
std::string JsonNode::GetTextW(std::string_view path) const {
  return Result(TextOf(Read(kWide, path)), kWide);
}
bool JsonNode::GetBoolW(std::string_view path) const { return BoolOf(Read(kWide, path)); }
bool JsonNode::GetBool(std::string_view path) const { return BoolOf(Read(kGbk, path)); }
double JsonNode::GetDoubleW(std::string_view path) const { return DoubleOf(Read(kWide, path)); }
double JsonNode::GetDouble(std::string_view path) const { return DoubleOf(Read(kGbk, path)); }
int64_t JsonNode::GetInt64W(std::string_view path) const { return Int64Of(Read(kWide, path)); }
int64_t JsonNode::GetInt64(std::string_view path) const { return Int64Of(Read(kGbk, path)); }
int32_t JsonNode::GetIntW(std::string_view path) const { return IntOf(Read(kWide, path)); }
int32_t JsonNode::GetInt(std::string_view path) const { return IntOf(Read(kGbk, path)); }

// --- Keys and children

int JsonNode::KeysIn(Form form, std::string_view path, std::vector<std::string>& keys) const {
  const NodeRecord* node = Read(form, path);
  if (!node || node->type != kJsonObject) return 0;
  std::vector<std::string> names;
  int32_t count = ChildCount(node);
  names.reserve(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const NodeRecord* member = ChildAt(node, k);
    // The empty literal stands in for a null key, which must therefore come with a keyLength of 0.
    names.push_back(Result(std::u16string_view(member->key ? member->key : u"",
                                               static_cast<size_t>(member->keyLength)),
                           form));
  }
  // The caller's vector is touched only here, so an early return or a failed allocation above
  // leaves it as it was.
  keys = std::move(names);
  return count;
}

int JsonNode::GetKeysW(std::string_view path, std::vector<std::string>& keys) const {
  return KeysIn(kWide, path, keys);
}

int JsonNode::GetKeys(std::string_view path, std::vector<std::string>& keys) const {
  return KeysIn(kGbk, path, keys);
}

namespace {

int ChildrenOf(const NodeRecord* node, std::vector<JsonNode>& children) {
  if (!node || (node->type != kJsonObject && node->type != kJsonArray)) return 0;
  int32_t count = ChildCount(node);
  std::vector<JsonNode> handles;
  handles.reserve(static_cast<size_t>(count));
  // The handles refer to the tree's own records, so an edit through one changes the document. They
  // come in the same order as the names from KeysIn.
  for (int32_t k = 0; k < count; ++k) handles.emplace_back(ChildAt(node, k));
  children = std::move(handles);
  return count;
}

}  // namespace

int JsonNode::GetChildrenW(std::string_view path, std::vector<JsonNode>& children) const {
  return ChildrenOf(Read(kWide, path), children);
}

int JsonNode::GetChildren(std::string_view path, std::vector<JsonNode>& children) const {
  return ChildrenOf(Read(kGbk, path), children);
}

}  // namespace veltrane
