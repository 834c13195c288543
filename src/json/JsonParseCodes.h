#pragma once

namespace veltrane {

// Result codes of JsonParser::Parse and of every document operation that
// reports one (JsonDocument::Parse, ParseW, Load, LoadW). Success is 0 and
// every failure is negative; -1 is never given. Callers outside this
// library compare against these names, never against the numbers.
inline constexpr int kParseOk = 0;
// No target node, or the caller's byte array was empty (position 0).
inline constexpr int kParseNoTarget = -2;
// Storage for the tree could not be allocated.
inline constexpr int kParseNoMemory = -3;
// A container, key, colon or quote where the structure has no place for it.
inline constexpr int kParseBadStructure = -4;
// The text ended with containers open; the position is then N + 1.
inline constexpr int kParseUnclosedContainer = -5;
// A token that is no value, a key without value, or an empty member place.
inline constexpr int kParseBadToken = -6;
// The text ended inside a quoted string or key.
inline constexpr int kParseUnclosedQuote = -7;

}  // namespace veltrane
