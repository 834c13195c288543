#pragma once

#include <cstddef>
#include <cstdint>

#include "json/JsonUnits.h"
#include "json/NodeRecord.h"

namespace veltrane {

// What a value token (JsonToken::Kind::kValue) stands for, by the parser's
// lenient rules: a string in double or single quotes (its text stays in the
// token, still escaped), null, true, false, or a number. A number starts
// with a digit, a sign or a point and goes on with digits, at most one
// point, one exponent letter and one more sign; control units and spaces in
// it are ignored. It is a double when it has a point, an exponent or an
// inner sign, else an integer (saturated at 64 bits). Anything else is no
// value.
struct JsonScalar {
  int32_t type = kJsonNull;
  int64_t integer = 0;
  double number = 0;
  bool boolean = false;

  // Reads length units of text into out: kParseOk, or kParseBadToken when
  // they are no value. Pure; any thread.
  [[nodiscard]] static int Read(const JsonUnit* text, size_t length, JsonScalar& out);
};

}  // namespace veltrane
