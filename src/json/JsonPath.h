#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

struct NodeRecord;

// A path text ("stock.jdPrice.p", "skuInfos[0].unionUrl") parsed into steps,
// and the two walks over a tree: the read walk, which changes nothing, and
// the create walk, which builds missing members and converts nodes of the
// wrong kind on the way.
//
// Syntax: "." ends a member name; "[" ends one and starts an index, "]"
// closes the index (read like StrToIntW, empty = 0); a backslash before ".",
// "[", "]" or a backslash makes that character ordinary. Empty names add no
// step. Once a "[" has been seen, every later "]" closes an index that starts
// after the last "[".
//
// A JsonPath keeps its own copy of the text; it is cheap for short paths (no
// heap use below 64 code units and 8 steps). Not thread-safe.
class JsonPath {
 public:
  struct Step {
    static constexpr int32_t kName = 1;
    static constexpr int32_t kIndex = 2;
    int32_t kind;
    int32_t index;
    std::u16string_view name;
  };

  // The create walk appends at most this many padding nulls in one walk, so
  // a path like "[99999999][999999]" cannot eat all memory. Only nulls that
  // would be added count: an element that exists is reached at any index.
  // A step that would need more than what is left is refused before it
  // appends anything.
  static constexpr int32_t kMaxPaddingNulls = 1 << 20;

  explicit JsonPath(std::u16string_view path);
  JsonPath(const JsonPath&) = delete;
  JsonPath& operator=(const JsonPath&) = delete;

  [[nodiscard]] size_t StepCount() const { return count_; }
  [[nodiscard]] const Step& StepAt(size_t i) const {
    return i < kInlineSteps ? inlineSteps_[i] : moreSteps_[i - kInlineSteps];
  }

  // The node at the path from start, or null; with no steps, start itself.
  [[nodiscard]] NodeRecord* Read(NodeRecord* start) const;
  // The node at the path from start, created as needed; null for a negative
  // index, an index that needs more padding than kMaxPaddingNulls allows, a
  // missing start, or when memory runs out.
  [[nodiscard]] NodeRecord* Create(NodeRecord* start) const;

 private:
  static constexpr size_t kInlineText = 64;
  static constexpr size_t kInlineSteps = 8;
  void AddStep(int32_t kind, std::u16string_view name, int32_t index);

  char16_t inlineText_[kInlineText];
  std::u16string moreText_;
  Step inlineSteps_[kInlineSteps];
  std::vector<Step> moreSteps_;
  size_t count_ = 0;
};

}  // namespace veltrane
