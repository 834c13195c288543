/*
 * Walks JsonTokenizer through short UTF-16 texts and checks each token it cuts. The caller names
 * its place with every call to Next, because the same units mean different things there: inside an
 * object they form a key, after the colon a value. The tokenizer keeps its position between calls,
 * so the steps of a row are one sequence and each depends on those before it. A token is a kind
 * with a start and a length, not a copy of the text.
 */
#include "json/JsonTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {
namespace {

using Kind = JsonToken::Kind;
using Place = JsonTokenizer::Place;

// One call to Next and the token it must return. Offsets count UTF-16 units from 0 at the start of
// the text.
struct Step {
  // After an opening bracket this is the new container, after a colon kMemberValue, after a
  // member's value kObject again, and kOutside once the outermost container has closed.
  Place place;  // where the builder stands when it asks
  Kind kind;
  // A quoted value starts at its opening quote, a quoted key just behind it. In { 'a' : "x" } the
  // key is 3, 1 and the value is 8, 3 with both quotes. A misplaced token starts at the offending
  // unit, for example 5 in {"a" 1}.
  size_t start;
  // Counts the units kept, so start + length need not be where the token ends: [1 2] gives 1 and
  // 2, yet the last unit of the value sits at offset 3.
  size_t length;
};

struct TokenCase {
  const char* name;
  // Carries its own size because one row contains a NUL. That row passes the length 7 explicitly,
  // otherwise its text would stop after the comma.
  std::u16string text;
  // A row may stop before its text is used up; only the listed steps are asked for.
  std::vector<Step> steps;
};

// One row per way the tokenizer cuts: each step asks for the next token at a
// place and names the token expected back.
const std::vector<TokenCase>& Cases() {
  static const std::vector<TokenCase> cases = {
      {"array of values",
       u"[1, \"a\"]",
       {{Place::kOutside, Kind::kBeginArray, 0, 1},
        {Place::kArray, Kind::kValue, 1, 1},
        {Place::kArray, Kind::kComma, 2, 1},
        {Place::kArray, Kind::kValue, 4, 3},
        {Place::kArray, Kind::kEndArray, 7, 1},
        {Place::kOutside, Kind::kEndOfText, 8, 0}}},
      {"object member with spaces around",
       u"{ 'a' : \"x\" }",
       {{Place::kOutside, Kind::kBeginObject, 0, 1},
        {Place::kObject, Kind::kKey, 3, 1},
        {Place::kObject, Kind::kColon, 6, 1},
        {Place::kMemberValue, Kind::kValue, 8, 3},
        {Place::kObject, Kind::kEndObject, 12, 1},
        {Place::kOutside, Kind::kEndOfText, 13, 0}}},
      {"unquoted key",
       u"{abc:1}",
       {{Place::kOutside, Kind::kBeginObject, 0, 1},
        {Place::kObject, Kind::kKey, 1, 3},
        {Place::kObject, Kind::kColon, 4, 1},
        {Place::kMemberValue, Kind::kValue, 5, 1},
        {Place::kObject, Kind::kEndObject, 6, 1}}},
      {"white space inside a value is passed over, not counted",
       u"[1 2]",
       {{Place::kOutside, Kind::kBeginArray, 0, 1},
        {Place::kArray, Kind::kValue, 1, 2},
        {Place::kArray, Kind::kEndArray, 4, 1}}},
      {"a NUL between tokens is passed over",
       std::u16string(u"[1,\0 2]", 7),
       {{Place::kOutside, Kind::kBeginArray, 0, 1},
        {Place::kArray, Kind::kValue, 1, 1},
        {Place::kArray, Kind::kComma, 2, 1},
        {Place::kArray, Kind::kValue, 5, 1},
        {Place::kArray, Kind::kEndArray, 6, 1}}},
      {"the other container's bracket is part of a value",
       u"[1}]{a:1]}",
       {{Place::kOutside, Kind::kBeginArray, 0, 1},
        {Place::kArray, Kind::kValue, 1, 2},
        {Place::kArray, Kind::kEndArray, 3, 1},
        {Place::kOutside, Kind::kBeginObject, 4, 1},
        {Place::kObject, Kind::kKey, 5, 1},
        {Place::kObject, Kind::kColon, 6, 1},
        {Place::kMemberValue, Kind::kValue, 7, 2},
        {Place::kObject, Kind::kEndObject, 9, 1}}},
      {"an escaped quote does not close a string",
       u"[\"a\\\"b\"]",
       {{Place::kOutside, Kind::kBeginArray, 0, 1},
        {Place::kArray, Kind::kValue, 1, 6},
        {Place::kArray, Kind::kEndArray, 7, 1}}},
      {"a \\u escape takes six units, even a closing quote",
       u"[\"\\u12\"]",
       {{Place::kOutside, Kind::kBeginArray, 0, 1}, {Place::kArray, Kind::kUnclosedQuote, 1, 7}}},
      {"a container after a member's colon",
       u"{\"a\": [ ]}",
       {{Place::kOutside, Kind::kBeginObject, 0, 1},
        {Place::kObject, Kind::kKey, 2, 1},
        {Place::kObject, Kind::kColon, 4, 1},
        {Place::kMemberValue, Kind::kBeginArray, 6, 1},
        {Place::kArray, Kind::kEndArray, 8, 1},
        {Place::kObject, Kind::kEndObject, 9, 1}}},
      {"an empty member value",
       u"{a: }",
       {{Place::kOutside, Kind::kBeginObject, 0, 1},
        {Place::kObject, Kind::kKey, 1, 1},
        {Place::kObject, Kind::kColon, 2, 1},
        {Place::kMemberValue, Kind::kValue, 4, 0},
        {Place::kObject, Kind::kEndObject, 4, 1}}},
      {"an empty quoted key",
       u"{\"\"}",
       {{Place::kOutside, Kind::kBeginObject, 0, 1},
        {Place::kObject, Kind::kKey, 2, 0},
        {Place::kObject, Kind::kEndObject, 3, 1}}},
      {"a container right after an element's units",
       u"[1{}]",
       {{Place::kOutside, Kind::kBeginArray, 0, 1}, {Place::kArray, Kind::kMisplaced, 2, 0}}},
      {"a unit after a closed key",
       u"{\"a\" 1}",
       {{Place::kOutside, Kind::kBeginObject, 0, 1}, {Place::kObject, Kind::kMisplaced, 5, 0}}},
      {"a quote inside an unquoted key",
       u"{ab\"c\":1}",
       {{Place::kOutside, Kind::kBeginObject, 0, 1}, {Place::kObject, Kind::kMisplaced, 3, 0}}},
      {"the text ends inside a quoted key",
       u"{\"ab",
       {{Place::kOutside, Kind::kBeginObject, 0, 1}, {Place::kObject, Kind::kUnclosedQuote, 2, 2}}},
      {"text outside the containers, up to the next bracket",
       u"cb({\"a\":1});",
       {{Place::kOutside, Kind::kOutside, 0, 3},
        {Place::kOutside, Kind::kBeginObject, 3, 1},
        {Place::kObject, Kind::kKey, 5, 1},
        {Place::kObject, Kind::kColon, 7, 1},
        {Place::kMemberValue, Kind::kValue, 8, 1},
        {Place::kObject, Kind::kEndObject, 9, 1},
        {Place::kOutside, Kind::kOutside, 10, 2},
        {Place::kOutside, Kind::kEndOfText, 12, 0}}},
      {"the end inside a container",
       u"[ ",
       {{Place::kOutside, Kind::kBeginArray, 0, 1}, {Place::kArray, Kind::kEndOfText, 2, 0}}},
  };
  return cases;
}

TEST(JsonTokenizer, Rows) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A new tokenizer for each row starts again at offset 0. It is given the size, so a NUL does
    // not end the text.
    JsonTokenizer tokens(reinterpret_cast<const JsonUnit*>(c.text.data()), c.text.size());
    for (size_t k = 0; k < c.steps.size(); ++k) {
      SCOPED_TRACE("step " + std::to_string(k));
      const Step& step = c.steps[k];
      JsonToken token = tokens.Next(step.place);
      // EXPECT lets the row go on after a mismatch. Later tokens depend on where this one ended,
      // so look at the first failing step first. The casts make a failure print the kinds as plain
      // numbers.
      EXPECT_EQ(static_cast<int>(token.kind), static_cast<int>(step.kind));
      EXPECT_EQ(token.start, step.start);
      EXPECT_EQ(token.length, step.length);
    }
  }
}

}  // namespace
}  // namespace veltrane
