#pragma once

#include <cstddef>
#include <cstdint>

#include "json/JsonParseCodes.h"

namespace veltrane {

struct NodeRecord;

// Fills a node from JSON text in UTF-16. The parser is lenient where the
// shops' answers need it (unquoted keys, single quotes, empty places in
// arrays, a comma before "}", a callback name around the JSON) and strict
// elsewhere. JsonTokenizer cuts the text into tokens and JsonTreeBuilder
// makes the tree of them; this class is their front door.
//
// Result codes: the kParse... names in JsonParseCodes.h. The error position
// is a 0-based code unit index: the start of the token or key for
// kParseBadToken and kParseUnclosedQuote found after collecting one, N + 1
// for kParseUnclosedContainer, 0 for kParseNoTarget, else where the error
// was found.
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

  struct Result {
    int code;
    int position;
  };

  // text holds length code units; the parser never reads text[length] or
  // beyond and treats position length as the terminating NUL. emptyBytes
  // says the caller's byte array was empty (kParseNoTarget).
  [[nodiscard]] static Result Parse(NodeRecord* target, const char16_t* text, size_t length,
                                    int mode, bool emptyBytes = false);

  // Unescapes n units of from into to (which may equal from), writes a NUL
  // after the result and returns its length. \n becomes CR LF unless it
  // starts the text or follows a CR; \uXXXX is decoded with decodeU (a
  // \u0000 disappears), and a \u without four hex digits stays as written.
  static size_t Unescape(const char16_t* from, size_t n, char16_t* to, bool decodeU);
};

}  // namespace veltrane
