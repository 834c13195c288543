/*
 * Checks the arguments of a parse, lets JsonTreeBuilder do the work and packs its code and error
 * position into a Result. Unescape wraps JsonEscapes and tidies the end of the output.
 */
#include "json/JsonParser.h"

#include "json/JsonEscapes.h"
#include "json/JsonTreeBuilder.h"
#include "json/JsonUnits.h"
#include "json/NodeRecord.h"

namespace veltrane {

JsonParser::Result JsonParser::Parse(NodeRecord* target, const char16_t* text, size_t length,
                                     int mode, bool emptyBytes) {
  // Returns before a builder exists, so the target is left untouched here.
  if (!target || !target->pool || emptyBytes) return {kParseNoTarget, 0};
  JsonTreeBuilder builder(target, reinterpret_cast<const JsonUnit*>(text), text ? length : 0,
                          (mode & kDecodeEscapes) != 0, (mode & kSkipOutside) != 0);
  int code = builder.Build();
  if (code == kParseOk) return {kParseOk, 0};
  size_t position = builder.ErrorPosition();
  // Positions beyond the int range are reported as INT32_MAX.
  return {code, position > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(position)};
}

size_t JsonParser::Unescape(const char16_t* from, size_t n, char16_t* to, bool decodeU) {
  size_t firstNul;
  size_t w = JsonEscapes::Unescape(reinterpret_cast<const JsonUnit*>(from), n,
                                   reinterpret_cast<JsonUnit*>(to), decodeU, 0, firstNul);
  if (to == from) {
    // In place, the leftover tail is zeroed and nothing at or past from[n] is written; a separate
    // buffer needs room for w + 1 units.
    for (size_t k = w; k < n; ++k) to[k] = 0;
  } else {
    to[w] = 0;
  }
  return w;
}

}  // namespace veltrane
