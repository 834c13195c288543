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

std::string Result(std::u16string_view text, bool wide) {
  return wide ? WideText::ToWide(text) : WideText::ToGbk(text);
}

}  // namespace

NodeRecord* JsonNode::Read(std::u16string_view path) const {
  if (!node_) return nullptr;
  if (path.empty()) return node_;
  JsonPath steps(path);
  return steps.Read(node_);
}

NodeRecord* JsonNode::Create(std::u16string_view path) const {
  if (!node_) return nullptr;
  if (path.empty()) return node_;
  JsonPath steps(path);
  JsonPool::Hold hold(*node_->pool);
  return steps.Create(node_);
}

// --- ToJson

std::string JsonNode::ToJsonAt(std::u16string_view path, bool pretty, bool escape, int capacity,
                               bool wide) const {
  const NodeRecord* node = Read(path);
  if (!node) return Result({}, wide);
  TextBuilder out(node->pool, capacity > 0 ? static_cast<size_t>(capacity) : 0);
  if (!JsonWriter::Write(node, pretty, escape, out)) return Result({}, wide);
  return Result(out.View(), wide);
}

std::string JsonNode::ToJsonW(std::string_view path, bool pretty, bool escape, int capacity) const {
  return ToJsonAt(WideText(path, kWide).View(), pretty, escape, capacity, true);
}

std::string JsonNode::ToJson(std::string_view path, bool pretty, bool escape, int capacity) const {
  return ToJsonAt(WideText(path, kGbk).View(), pretty, escape, capacity, false);
}

// --- Type, parent, count

int JsonNode::GetType(std::string_view path) const {
  const NodeRecord* node = Read(WideText(path, kGbk).View());
  return node ? node->type : kJsonMissing;
}

int JsonNode::GetTypeW(std::string_view path) const {
  const NodeRecord* node = Read(WideText(path, kWide).View());
  return node ? node->type : kJsonMissing;
}

JsonNode JsonNode::GetParent(std::string_view path) const {
  const NodeRecord* node = Read(WideText(path, kGbk).View());
  return JsonNode(node ? node->parent : nullptr);
}

JsonNode JsonNode::GetParentW(std::string_view path) const {
  const NodeRecord* node = Read(WideText(path, kWide).View());
  return JsonNode(node ? node->parent : nullptr);
}

int JsonNode::GetCount(std::string_view path) const {
  return ChildCount(Read(WideText(path, kGbk).View()));
}

int JsonNode::GetCountW(std::string_view path) const {
  return ChildCount(Read(WideText(path, kWide).View()));
}

NodeRecord* JsonNode::NewNode(int type) const {
  return node_ ? veltrane::NewNode(node_->pool, type) : nullptr;
}

// --- Members and elements by key or index

JsonNode JsonNode::GetMemberAt(std::u16string_view path, std::u16string_view key) const {
  const NodeRecord* node = Read(path);
  if (!node || node->type != kJsonObject || !node->value.table) return JsonNode();
  return JsonNode(node->value.table->Find(key));
}

JsonNode JsonNode::GetMember(std::string_view path, std::string_view key) const {
  return GetMemberAt(WideText(path, kGbk).View(), WideText(key, kGbk).View());
}

JsonNode JsonNode::GetMemberW(std::string_view path, std::string_view key) const {
  return GetMemberAt(WideText(path, kWide).View(), WideText(key, kWide).View());
}

std::string JsonNode::GetKeyW(std::string_view path) const {
  const NodeRecord* node = Read(WideText(path, kWide).View());
  return Result(
      node && node->key ? std::u16string_view(node->key, node->keyLength) : std::u16string_view(),
      true);
}

std::string JsonNode::GetKey(std::string_view path) const {
  const NodeRecord* node = Read(WideText(path, kGbk).View());
  return Result(
      node && node->key ? std::u16string_view(node->key, node->keyLength) : std::u16string_view(),
      false);
}

JsonNode JsonNode::GetElement(std::string_view path, int index) const {
  return JsonNode(ChildAt(Read(WideText(path, kGbk).View()), index));
}

JsonNode JsonNode::GetElementW(std::string_view path, int index) const {
  return JsonNode(ChildAt(Read(WideText(path, kWide).View()), index));
}

bool JsonNode::ExistsAt(std::u16string_view path) const {
  if (!node_) return false;
  JsonPath steps(path);
  return steps.StepCount() > 0 && steps.Read(node_) != nullptr;
}

bool JsonNode::ExistsW(std::string_view path) const {
  return ExistsAt(WideText(path, kWide).View());
}

bool JsonNode::Exists(std::string_view path) const { return ExistsAt(WideText(path, kGbk).View()); }

JsonNode JsonNode::GetNode(std::string_view path) {
  return JsonNode(Create(WideText(path, kGbk).View()));
}

JsonNode JsonNode::GetNodeW(std::string_view path) {
  return JsonNode(Create(WideText(path, kWide).View()));
}

// --- Typed getters

std::u16string_view JsonNode::TextOf(const NodeRecord* node, char16_t*) const {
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

std::string JsonNode::GetNumberText(std::string_view path) const {
  const NodeRecord* node = Read(WideText(path, kGbk).View());
  return Result(node ? TextView(node->text) : std::u16string_view(), false);
}

std::string JsonNode::GetNumberTextW(std::string_view path) const {
  const NodeRecord* node = Read(WideText(path, kWide).View());
  return Result(node ? TextView(node->text) : std::u16string_view(), true);
}

std::string JsonNode::GetText(std::string_view path) const {
  return Result(TextOf(Read(WideText(path, kGbk).View()), nullptr), false);
}

std::string JsonNode::GetTextW(std::string_view path) const {
  return Result(TextOf(Read(WideText(path, kWide).View()), nullptr), true);
}

namespace {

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
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Int64Of(node))));
}

}  // namespace

bool JsonNode::GetBoolW(std::string_view path) const {
  return BoolOf(Read(WideText(path, kWide).View()));
}
bool JsonNode::GetBool(std::string_view path) const {
  return BoolOf(Read(WideText(path, kGbk).View()));
}
double JsonNode::GetDoubleW(std::string_view path) const {
  return DoubleOf(Read(WideText(path, kWide).View()));
}
double JsonNode::GetDouble(std::string_view path) const {
  return DoubleOf(Read(WideText(path, kGbk).View()));
}
int64_t JsonNode::GetInt64W(std::string_view path) const {
  return Int64Of(Read(WideText(path, kWide).View()));
}
int64_t JsonNode::GetInt64(std::string_view path) const {
  return Int64Of(Read(WideText(path, kGbk).View()));
}
int32_t JsonNode::GetIntW(std::string_view path) const {
  return IntOf(Read(WideText(path, kWide).View()));
}
int32_t JsonNode::GetInt(std::string_view path) const {
  return IntOf(Read(WideText(path, kGbk).View()));
}

// --- Keys and children

int JsonNode::KeysAt(std::u16string_view path, std::vector<std::string>& keys, bool wide) const {
  const NodeRecord* node = Read(path);
  if (!node || node->type != kJsonObject) return 0;
  std::vector<std::string> names;
  int32_t count = ChildCount(node);
  names.reserve(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const NodeRecord* member = ChildAt(node, k);
    names.push_back(Result(std::u16string_view(member->key ? member->key : u"",
                                               static_cast<size_t>(member->keyLength)),
                           wide));
  }
  keys = std::move(names);
  return count;
}

int JsonNode::GetKeysW(std::string_view path, std::vector<std::string>& keys) const {
  return KeysAt(WideText(path, kWide).View(), keys, true);
}

int JsonNode::GetKeys(std::string_view path, std::vector<std::string>& keys) const {
  return KeysAt(WideText(path, kGbk).View(), keys, false);
}

int JsonNode::ChildrenAt(std::u16string_view path, std::vector<JsonNode>& children) const {
  const NodeRecord* node = Read(path);
  if (!node || (node->type != kJsonObject && node->type != kJsonArray)) return 0;
  int32_t count = ChildCount(node);
  std::vector<JsonNode> handles;
  handles.reserve(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) handles.emplace_back(ChildAt(node, k));
  children = std::move(handles);
  return count;
}

int JsonNode::GetChildrenW(std::string_view path, std::vector<JsonNode>& children) const {
  return ChildrenAt(WideText(path, kWide).View(), children);
}

int JsonNode::GetChildren(std::string_view path, std::vector<JsonNode>& children) const {
  return ChildrenAt(WideText(path, kGbk).View(), children);
}

}  // namespace veltrane
