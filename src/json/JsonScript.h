#pragma once

#include <string_view>

namespace veltrane {

class ScriptEngine;

// The script every ScriptJson engine receives before it holds a value:
//   - get__count(c): the number of members a for-in walk of c visits, minus
//     the two that step 3 adds to every object;
//   - a JSON object (stringify and parse with the ECMAScript 5 meaning) for
//     engines that lack one; each function is installed only where missing,
//     so an engine with its own JSON keeps it. Date.prototype.toJSON, and
//     toJSON for strings, numbers and booleans, come with it where
//     Date.prototype.toJSON is missing;
//   - Object.prototype.toJSONString and parseJSON where toJSONString is
//     missing, set by plain assignment: they are enumerable, which is why
//     get__count starts at -2 and key lists leave the two names out.
// ASCII text, so it is the same in GBK and UTF-8. Any thread.
[[nodiscard]] std::string_view JsonScript();

// Gives `engine` what AddCode(JsonScript()) gives it, without compiling the
// JSON part when the engine already has everything that part installs
// (then the part would install nothing). False when the engine refuses a
// piece. The engine's thread.
bool LoadJsonScript(ScriptEngine& engine);

}  // namespace veltrane
