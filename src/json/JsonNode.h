#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/NodeRecord.h"
#include "json/WideText.h"

namespace veltrane {

class JsonPath;

// Orders two nodes for SortWith: negative, zero or positive.
using JsonComparator = int32_t (*)(NodeRecord* a, NodeRecord* b, intptr_t argument);

// A handle onto one node of a JsonDocument. The handle does not own the node:
// it stays valid while the document that owns the node is alive and has not
// been released or reloaded. Copying a handle (or Copy) gives a second handle
// onto the same node; neither owns anything.
//
// Paths ("stock.jdPrice.p", "skuInfos[0].unionUrl", see JsonPath) start at
// the handle's node; an empty path addresses that node itself. Operations
// come in a text form, whose paths, keys and texts are GBK system text, and a
// wide form (suffix W) taking and giving UTF-16LE bytes; a wide argument is
// read up to its first NUL code unit and a wide result ends with one NUL
// code unit. Getters use the read walk, which never changes the tree;
// editing operations use the create walk, which builds missing members and
// converts nodes of the wrong kind on the way (also for RemoveMember,
// RemoveElement and Clone).
//
// Failures are results: -1 from GetType, empty text (a lone NUL code unit in
// the wide form), 0 or false, or a detached handle. Nothing throws except
// std::bad_alloc from the C++ heap for result strings. Not thread-safe: a
// document and its handles are used by one thread at a time.
class JsonNode {
 public:
  JsonNode() = default;
  explicit JsonNode(NodeRecord* node) : node_(node) {}

  // 0-4: handle operations.
  void Destroy() {}
  [[nodiscard]] JsonNode Copy() const { return JsonNode(node_); }
  [[nodiscard]] bool IsAttached() const { return node_ != nullptr; }
  [[nodiscard]] NodeRecord* GetHandle() const { return node_; }
  void SetHandle(NodeRecord* node) { node_ = node; }

  // 5-6: JSON text of the node at the path (read walk); empty when missing.
  [[nodiscard]] std::string ToJsonW(std::string_view path = {}, bool pretty = false,
                                    bool escape = true, int capacity = 0) const;
  [[nodiscard]] std::string ToJson(std::string_view path = {}, bool pretty = false,
                                   bool escape = true, int capacity = 0) const;
  // 7-12
  [[nodiscard]] int GetType(std::string_view path = {}) const;
  [[nodiscard]] int GetTypeW(std::string_view path = {}) const;
  [[nodiscard]] JsonNode GetParent(std::string_view path = {}) const;
  [[nodiscard]] JsonNode GetParentW(std::string_view path = {}) const;
  [[nodiscard]] int GetCount(std::string_view path = {}) const;
  [[nodiscard]] int GetCountW(std::string_view path = {}) const;
  // 13-18
  bool RemoveMemberW(std::string_view path, std::string_view key);
  bool RemoveMember(std::string_view path, std::string_view key);
  bool RemoveElement(std::string_view path, int index);
  bool RemoveElementW(std::string_view path, int index);
  void Clear(std::string_view path = {});
  void ClearW(std::string_view path = {});
  // 19: a new detached node in this node's pool, or null.
  [[nodiscard]] NodeRecord* NewNode(int type) const;
  // 20-25. InsertMember puts a new key at position (0..count) and fails for
  // any other position; an existing key is replaced in place whatever the
  // position.
  JsonNode AddMember(std::string_view path, std::string_view key, int type = kJsonNull);
  JsonNode AddMemberW(std::string_view path, std::string_view key, int type = kJsonNull);
  JsonNode InsertMemberW(std::string_view path, int position, std::string_view key,
                         int type = kJsonNull);
  JsonNode InsertMember(std::string_view path, int position, std::string_view key,
                        int type = kJsonNull);
  bool SetMemberFrom(std::string_view path, std::string_view key, const JsonNode& source);
  bool SetMemberFromW(std::string_view path, std::string_view key, const JsonNode& source);
  // 26-29
  [[nodiscard]] JsonNode GetMember(std::string_view path, std::string_view key) const;
  [[nodiscard]] JsonNode GetMemberW(std::string_view path, std::string_view key) const;
  [[nodiscard]] std::string GetKeyW(std::string_view path = {}) const;
  [[nodiscard]] std::string GetKey(std::string_view path = {}) const;
  // 30-37
  JsonNode AppendElement(std::string_view path = {}, int type = kJsonNull);
  JsonNode AppendElementW(std::string_view path = {}, int type = kJsonNull);
  JsonNode InsertElement(std::string_view path, int index, int type = kJsonNull);
  JsonNode InsertElementW(std::string_view path, int index, int type = kJsonNull);
  [[nodiscard]] JsonNode GetElement(std::string_view path, int index) const;
  [[nodiscard]] JsonNode GetElementW(std::string_view path, int index) const;
  bool SetElementFrom(std::string_view path, int index, const JsonNode& source);
  bool SetElementFromW(std::string_view path, int index, const JsonNode& source);
  // 38-41
  [[nodiscard]] bool ExistsW(std::string_view path) const;
  [[nodiscard]] bool Exists(std::string_view path) const;
  JsonNode GetNode(std::string_view path);
  JsonNode GetNodeW(std::string_view path);
  // 42-57: true, or false when no node was reached.
  bool MakeObject(std::string_view path = {});
  bool MakeObjectW(std::string_view path = {});
  bool MakeArray(std::string_view path = {});
  bool MakeArrayW(std::string_view path = {});
  bool SetText(std::string_view path, std::string_view value);
  bool SetTextW(std::string_view path, std::string_view value);
  bool SetNullW(std::string_view path = {});
  bool SetNull(std::string_view path = {});
  bool SetBoolW(std::string_view path, bool value);
  bool SetBool(std::string_view path, bool value);
  bool SetDoubleW(std::string_view path, double value);
  bool SetDouble(std::string_view path, double value);
  bool SetInt64W(std::string_view path, int64_t value);
  bool SetInt64(std::string_view path, int64_t value);
  bool SetIntW(std::string_view path, int32_t value);
  bool SetInt(std::string_view path, int32_t value);
  // 58-59: parse JSON text into the node at the path; true on result 0.
  bool ParseAt(std::string_view path, std::string_view json, int mode = 1);
  bool ParseAtW(std::string_view path, std::string_view json, int mode = 1);
  // 60-71: typed getters (read walk).
  [[nodiscard]] std::string GetNumberText(std::string_view path = {}) const;
  [[nodiscard]] std::string GetNumberTextW(std::string_view path = {}) const;
  [[nodiscard]] std::string GetText(std::string_view path = {}) const;
  [[nodiscard]] std::string GetTextW(std::string_view path = {}) const;
  [[nodiscard]] bool GetBoolW(std::string_view path = {}) const;
  [[nodiscard]] bool GetBool(std::string_view path = {}) const;
  [[nodiscard]] double GetDoubleW(std::string_view path = {}) const;
  [[nodiscard]] double GetDouble(std::string_view path = {}) const;
  [[nodiscard]] int64_t GetInt64W(std::string_view path = {}) const;
  [[nodiscard]] int64_t GetInt64(std::string_view path = {}) const;
  [[nodiscard]] int32_t GetIntW(std::string_view path = {}) const;
  [[nodiscard]] int32_t GetInt(std::string_view path = {}) const;
  // 72-75: member names or children of the node at the path; 0 and the
  // vector unchanged when it has none to give.
  int GetKeysW(std::string_view path, std::vector<std::string>& keys) const;
  int GetKeys(std::string_view path, std::vector<std::string>& keys) const;
  int GetChildrenW(std::string_view path, std::vector<JsonNode>& children) const;
  int GetChildren(std::string_view path, std::vector<JsonNode>& children) const;
  // 76-77: a detached deep copy in the same pool.
  JsonNode CloneW(std::string_view path = {});
  JsonNode Clone(std::string_view path = {});
  // 78-81: sort member order (by key, like lstrcmpW / lstrcmpiW) or elements.
  bool SortMembersW(std::string_view path = {}, bool descending = false, bool ignoreCase = false);
  bool SortMembers(std::string_view path = {}, bool descending = false, bool ignoreCase = false);
  void SortWithW(std::string_view path, JsonComparator comparator, intptr_t argument = 0);
  void SortWith(std::string_view path, JsonComparator comparator, intptr_t argument = 0);
  // 82-85
  bool MergeW(std::string_view path, std::string_view json, int mode = 1, bool addMissing = false);
  bool Merge(std::string_view path, std::string_view json, int mode = 1, bool addMissing = false);
  bool CopyMembersFrom(std::string_view path, const JsonNode& source);
  bool AppendElementsFrom(std::string_view path, const JsonNode& source);

 protected:
  NodeRecord* node_ = nullptr;

 private:
  // The one body behind both forms of each operation. It takes the form,
  // which is the conversion step of its text arguments (kGbk for the text
  // form, kWide for the W form; see WideText) and of a text result.
  using Form = WideText::Form;

  // The read and create walks to a path given in form.
  NodeRecord* Read(Form form, std::string_view path) const;
  NodeRecord* Create(Form form, std::string_view path) const;
  std::string ToJsonIn(Form form, std::string_view path, bool pretty, bool escape,
                       int capacity) const;
  JsonNode GetMemberIn(Form form, std::string_view path, std::string_view key) const;
  bool ExistsIn(Form form, std::string_view path) const;
  int KeysIn(Form form, std::string_view path, std::vector<std::string>& keys) const;
  bool RemoveMemberIn(Form form, std::string_view path, std::string_view key);
  bool RemoveElementIn(Form form, std::string_view path, int index);
  // insert: InsertMember's rules (a negative position only replaces an
  // existing key); else a negative position appends.
  JsonNode AddMemberIn(Form form, std::string_view path, int position, std::string_view key,
                       int type, bool insert);
  bool SetMemberFromIn(Form form, std::string_view path, std::string_view key,
                       const JsonNode& source);
  // A negative index appends.
  JsonNode InsertElementIn(Form form, std::string_view path, int index, int type);
  bool SetElementFromIn(Form form, std::string_view path, int index, const JsonNode& source);
  bool MakeIn(Form form, std::string_view path, int type);
  bool SetTextIn(Form form, std::string_view path, std::string_view value);
  bool ParseAtIn(Form form, std::string_view path, std::string_view json, int mode);
  bool SortMembersIn(Form form, std::string_view path, bool descending, bool ignoreCase);
  void SortWithIn(Form form, std::string_view path, JsonComparator comparator, intptr_t argument);
  bool MergeIn(Form form, std::string_view path, std::string_view json, int mode, bool addMissing);
};

}  // namespace veltrane
