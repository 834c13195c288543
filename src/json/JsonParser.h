#pragma once

#include <cstddef>
#include <cstdint>

namespace veltrane {

struct NodeRecord;

// Fills a node from JSON text in UTF-16. The parser is lenient where the
// shops' answers need it (unquoted keys, single quotes, empty places in
// arrays, a comma before "}") and strict elsewhere.
//
// Result codes: 0 success; -2 no target node or an empty byte array; -3
// storage could not be allocated; -4 structure error; -5 the text ended with
// containers open (position N + 1); -6 bad token, missing value or empty
// member place; -7 the text ended inside a quoted string or key. The error
// position is a 0-based code unit index: the start of the token or key for
// -6 and -7 found after collecting one, else where the error was found.
//
// Nesting depth is limited only by memory: the parser keeps its open
// containers on a stack in the pool, never on the C++ stack. After a failed
// parse the target is cleared (its type kept). Not thread-safe: one thread
// per document.
class JsonParser {
 public:
  static constexpr int kDecodeEscapes = 1;  // mode bit: decode \u escapes
  static constexpr int kSkipOutside = 2;    // mode bit: ignore text outside containers
  static constexpr int kDefaultMode = kDecodeEscapes;

  static constexpr int kOk = 0;
  static constexpr int kNoTarget = -2;
  static constexpr int kNoMemory = -3;
  static constexpr int kStructure = -4;
  static constexpr int kUnclosed = -5;
  static constexpr int kBadToken = -6;
  static constexpr int kOpenQuote = -7;

  struct Result {
    int code;
    int position;
  };

  // text holds length code units; the parser never reads text[length] or
  // beyond and treats position length as the terminating NUL. emptyBytes
  // says the caller's byte array was empty (result -2).
  [[nodiscard]] static Result Parse(NodeRecord* target, const char16_t* text, size_t length,
                                    int mode, bool emptyBytes = false);

  // Unescapes n units of from into to (which may equal from), writes a NUL
  // after the result and returns its length. \n becomes CR LF unless it
  // starts the text or follows a CR; \uXXXX is decoded with decodeU (a
  // \u0000 disappears), and a \u without four hex digits stays as written.
  static size_t Unescape(const char16_t* from, size_t n, char16_t* to, bool decodeU);
};

}  // namespace veltrane
