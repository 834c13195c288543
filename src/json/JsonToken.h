#pragma once

#include <cstddef>
#include <cstdint>

namespace veltrane {

// One piece of JSON text as JsonTokenizer cuts it: what it is and where it
// stands, as 0-based code unit positions into the parsed text. A token
// points into the text and owns nothing.
struct JsonToken {
  enum class Kind : uint8_t {
    kBeginObject,  // "{"
    kBeginArray,   // "["
    kEndObject,    // "}" closing an object
    kEndArray,     // "]" closing an array
    kComma,
    kColon,
    // A member name as written, without its quotes. It may be empty (""):
    // the builder then decides by what follows it.
    kKey,
    // An element or member value as written: a string with its quotes, a
    // number, a literal, or units the builder will refuse. White space
    // inside is not counted, so the token's units are the first length
    // units from start (a shop answer's "1 2" reads as "1 "). A member
    // value may be empty: no value before its comma, "}" or the text's end.
    kValue,
    // Text outside every container, up to the next "{" or "[".
    kOutside,
    // The text's end; start is the text's length.
    kEndOfText,
    // The text ended inside quotes; start and length give the key or value
    // read so far (a key from after its opening quote).
    kUnclosedQuote,
    // A unit that cannot stand where it is; start is its position.
    kMisplaced,
  };

  Kind kind;
  size_t start;
  size_t length;
};

}  // namespace veltrane
