#pragma once

#include <cstddef>
#include <cstdint>

namespace veltrane {

class JsonPool;
struct NodeRecord;

// The containers a parse has open, innermost last, each with what it
// expects next. Nesting depth is limited only by memory: the entries live
// here, never on the C++ stack. Up to kInline of them sit in the object
// itself, so a small document needs no block; deeper nesting moves them to
// a block of the pool (1024 entries, doubling when full).
//
// Owns that block and gives it back when destroyed; the nodes belong to the
// document. One thread.
class ContainerStack {
 public:
  static constexpr size_t kInline = 64;
  static constexpr size_t kFirstBlock = 1024;

  enum class Expect : int32_t {
    kKey,         // an object after "{" or a comma
    kValue,       // an array after "[" or a comma; an object after a colon
    kAfterValue,  // a value has just ended: one comma may follow
  };

  struct Entry {
    NodeRecord* node;
    Expect expect;
  };

  explicit ContainerStack(JsonPool* pool) : pool_(pool) {}
  ContainerStack(const ContainerStack&) = delete;
  ContainerStack& operator=(const ContainerStack&) = delete;
  ~ContainerStack();

  [[nodiscard]] bool Empty() const { return depth_ == 0; }
  [[nodiscard]] Entry& Top() { return entries_[depth_ - 1]; }

  // False when the pool has no room for a larger block; the stack is then
  // unchanged. Invalidates references from Top.
  [[nodiscard]] bool Push(NodeRecord* node, Expect expect) {
    if (depth_ == capacity_ && !Grow()) return false;
    entries_[depth_++] = {node, expect};
    return true;
  }

  // Closes the innermost container: the one around it now has a value
  // behind it.
  void Pop() {
    if (--depth_ > 0) entries_[depth_ - 1].expect = Expect::kAfterValue;
  }

 private:
  bool Grow();

  JsonPool* pool_;
  Entry inline_[kInline];
  Entry* entries_ = inline_;
  size_t depth_ = 0;
  size_t capacity_ = kInline;
};

}  // namespace veltrane
