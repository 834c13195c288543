#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// How a ScriptJson statement puts the name of its variable and a caller's
// path together.
enum class PathJoin {
  kPlain,    // name + "." + path; an empty path or one that starts with "[" fails
  kTarget,   // name alone for an empty path, else as kPlain
  kMember,   // name + path when the path starts with "[", else name + "." + path;
             // an empty path fails
  kTargetB,  // name alone for an empty path, else as kMember
};

// A caller's member path, checked and rewritten as accessor code.
//
// A path is a chain of member reads in the engine's own syntax, and nothing
// more:
//   name          ASCII letters, digits, "_" and "$" (not starting with a
//                 digit) and GBK double-byte characters other than the
//                 full-width space: "item", "title", "商品"
//   .name         a member of the value before it
//   [digits]      an element or a member named by a whole number, with an
//                 optional "-": "[0]", "[-1]"
//   ['text'] ["text"]
//                 a member named by a quoted text; inside it the escapes
//                 \' \" \\ \/ \b \f \n \r \t \v \0 \xHH \uHHHH, and a
//                 backslash before any other character stands for that
//                 character
// The first part is a name or a bracket; spaces and tabs may stand between
// the parts. Examples: "item.title", "skuCore.sku2info['0'].quantity",
// "[2].name".
//
// Anything else is refused: calls, operators, assignments, commas,
// semicolons, line breaks, brackets holding anything but a number or one
// quoted text, comments, unbalanced quotes, malformed GBK. A refused path
// gives the result of a statement that the engine cannot run. An accepted
// path is rewritten from its parsed parts (names as .name or as a quoted
// literal, quoted texts re-quoted with ScriptLiteral), so no character of
// the caller's text reaches the engine except as a checked name, a checked
// number or inside a literal. Reading a path can therefore only read
// members; which members exist is up to the value (and the engine's own
// built-in members, such as "constructor", are members too).
//
// Stateless; any thread.
class ScriptPath {
 public:
  struct Segment {
    size_t sourceBegin = 0;  // byte offset in the caller's path where the part begins
    std::string integer;     // the digits of a [digits] part, else empty
  };

  // The parsed path, or nullopt when it is refused. An empty path is
  // accepted and has no segments.
  [[nodiscard]] static std::optional<ScriptPath> Read(std::string_view path);

  // The expression for `variable` joined with `path` as `join` says, or
  // nullopt when the path is refused or the join would fail in the engine
  // (an empty path where one is needed, a leading "[" after a ".").
  [[nodiscard]] static std::optional<std::string> Join(std::string_view variable,
                                                       std::string_view path, PathJoin join);

  [[nodiscard]] bool IsEmpty() const { return segments_.empty(); }
  [[nodiscard]] bool StartsWithBracket() const { return startsWithBracket_; }
  // The accessor code to put after the variable's name: ".item.title",
  // "[0]['\u5546']".
  [[nodiscard]] const std::string& Accessor() const { return accessor_; }
  [[nodiscard]] const std::vector<Segment>& Segments() const { return segments_; }

 private:
  std::string accessor_;
  std::vector<Segment> segments_;
  bool startsWithBracket_ = false;
};

}  // namespace veltrane
