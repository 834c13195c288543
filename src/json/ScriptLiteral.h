#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Script string literals built from caller text, for statements that a
// ScriptJson hands to its engine.
//
// The literal is single-quoted and pure ASCII: printable ASCII stays as it
// is except the backslash and the single quote, which get a backslash, and
// every other UTF-16 unit (controls, line breaks, U+2028/U+2029, every
// non-ASCII character) is written as \uXXXX. Nothing of the caller's text can
// therefore end the literal or the statement: not a quote, not a line
// break, and not a GBK double-byte character whose second byte is a
// backslash (0x5C), which would otherwise swallow the quote after it when
// the statement is converted for the engine. The engine reads the literal
// back as exactly the caller's characters.
//
// Stateless; any thread.

// Appends the literal for GBK text (a malformed byte reads as "?").
void AppendScriptLiteral(std::string& out, std::string_view gbk);

// Appends the literal for UTF-16 text.
void AppendScriptLiteral(std::string& out, std::u16string_view utf16);

// The literal for GBK text.
[[nodiscard]] std::string ScriptLiteral(std::string_view gbk);

}  // namespace veltrane
