/*
 * Holds the script text that gives an engine a member counter, a JSON object and two methods on
 * Object.prototype, and hands it out in two ways. JsonScript joins the three pieces into one text,
 * where the guards inside the script decide what gets installed. LoadJsonScript adds the pieces
 * one by one and first asks the engine whether the JSON piece has anything to do. Both ways must
 * leave an engine with the same functions, so a change to a guard in the JSON piece needs the same
 * change in kLacksJson.
 */
#include "json/JsonScript.h"

#include <string>

#include "text/ScriptEngine.h"

namespace veltrane {
namespace {

// Written for ECMAScript 3 engines too (the JSON part only runs where the
// engine has no JSON of its own): no trailing commas, no reserved words of
// the third edition as names, undefined and '' both taken for an unmatched
// regex group.
constexpr std::string_view kCountScript =
    "function get__count(c){var i=-2;for(v in c)i++;return i}\n";

// In stringify, str calls itself for each member; stack holds the containers still open, so an
// object met inside itself throws, while one used twice side by side is written twice. A value
// without JSON text becomes null in an array but drops out of an object: {a: undefined, b:
// [undefined]} gives {"b":[null]}. In parse, isJson must accept the text before eval sees it. It
// tracks in want what may come next: "[]" passes because firstValue takes "]", but in "[1,]" the
// comma sets want to value, which refuses "]". The shared regexes are global, so lastIndex is
// reset before each use.
constexpr std::string_view kJsonObjectScript =
    R"JS(if (typeof JSON !== 'object' || JSON === null) { JSON = {}; }
(function () {
  var toText = Object.prototype.toString;
  var own = Object.prototype.hasOwnProperty;
  var unsafe = /[\u0000\u00ad\u0600-\u0604\u070f\u17b4\u17b5\u200c-\u200f\u2028-\u202f\u2060-\u206f\ufeff\ufff0-\uffff]/g;
  var quoted = /[\\\"\u0000-\u001f\u007f-\u009f\u00ad\u0600-\u0604\u070f\u17b4\u17b5\u200c-\u200f\u2028-\u202f\u2060-\u206f\ufeff\ufff0-\uffff]/g;
  var named = { '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r', '"': '\\"', '\\': '\\\\' };
  var token = /[ \t\n\r]*(?:("(?:[^"\\\u0000-\u001f]|\\["\\\/bfnrt]|\\u[0-9a-fA-F]{4})*")|-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+\-]?[0-9]+)?|true|false|null|([\[\]{},:]))/g;

  function hex4(ch) { return '\\u' + ('0000' + ch.charCodeAt(0).toString(16)).slice(-4); }
  function quote(s) {
    quoted.lastIndex = 0;
    return '"' + s.replace(quoted, function (ch) {
      var r = named[ch];
      return typeof r === 'string' ? r : hex4(ch);
    }) + '"';
  }
  function two(n) { return n < 10 ? '0' + n : '' + n; }

  if (typeof Date.prototype.toJSON !== 'function') {
    Date.prototype.toJSON = function () {
      return isFinite(this.valueOf()) ? this.getUTCFullYear() + '-' + two(this.getUTCMonth() + 1) +
        '-' + two(this.getUTCDate()) + 'T' + two(this.getUTCHours()) + ':' +
        two(this.getUTCMinutes()) + ':' + two(this.getUTCSeconds()) + 'Z' : null;
    };
    String.prototype.toJSON = Number.prototype.toJSON = Boolean.prototype.toJSON =
      function () { return this.valueOf(); };
  }

  if (typeof JSON.stringify !== 'function') {
    JSON.stringify = function (value, replacer, space) {
      var gap = '', indent = '', list = null, stack = [], i, k;
      if (typeof space === 'number' || toText.call(space) === '[object Number]') {
        for (i = 0; i < Math.min(10, Number(space)); i++) gap += ' ';
      } else if (typeof space === 'string' || toText.call(space) === '[object String]') {
        gap = String(space).slice(0, 10);
      }
      if (typeof replacer !== 'function' && toText.call(replacer) === '[object Array]') {
        list = [];
        for (i = 0; i < replacer.length; i++) {
          k = replacer[i];
          if (typeof k === 'number' || toText.call(k) === '[object Number]' ||
              toText.call(k) === '[object String]') k = String(k);
          if (typeof k === 'string' && !listed(k)) list.push(k);
        }
      }
      function listed(k) {
        for (var n = 0; n < list.length; n++) if (list[n] === k) return true;
        return false;
      }
      function keysOf(o) {
        var r = [], key;
        for (key in o) if (own.call(o, key)) r.push(key);
        return r;
      }
      function str(key, holder) {
        var v = holder[key], cls, parts, keys, res, n, before;
        if (v && typeof v === 'object' && typeof v.toJSON === 'function') v = v.toJSON(key);
        if (typeof replacer === 'function') v = replacer.call(holder, key, v);
        if (v && typeof v === 'object') {
          cls = toText.call(v);
          if (cls === '[object Number]') v = Number(v);
          else if (cls === '[object String]') v = String(v);
          else if (cls === '[object Boolean]') v = v.valueOf();
        }
        if (v === null) return 'null';
        switch (typeof v) {
          case 'boolean': return String(v);
          case 'string': return quote(v);
          case 'number': return isFinite(v) ? String(v) : 'null';
          case 'object': break;
          default: return undefined;
        }
        for (n = 0; n < stack.length; n++) {
          if (stack[n] === v) throw new TypeError('JSON.stringify cannot serialize a cycle');
        }
        stack.push(v);
        before = indent;
        indent += gap;
        parts = [];
        if (toText.call(v) === '[object Array]') {
          for (n = 0; n < v.length; n++) {
            res = str(String(n), v);
            parts.push(res === undefined ? 'null' : res);
          }
          res = parts.length === 0 ? '[]' : gap ?
            '[\n' + indent + parts.join(',\n' + indent) + '\n' + before + ']' :
            '[' + parts.join(',') + ']';
        } else {
          keys = list || keysOf(v);
          for (n = 0; n < keys.length; n++) {
            res = str(keys[n], v);
            if (res !== undefined) parts.push(quote(keys[n]) + (gap ? ': ' : ':') + res);
          }
          res = parts.length === 0 ? '{}' : gap ?
            '{\n' + indent + parts.join(',\n' + indent) + '\n' + before + '}' :
            '{' + parts.join(',') + '}';
        }
        stack.pop();
        indent = before;
        return res;
      }
      return str('', { '': value });
    };
  }

  if (typeof JSON.parse !== 'function') {
    JSON.parse = function (text, reviver) {
      var t = String(text), result;
      unsafe.lastIndex = 0;
      t = t.replace(unsafe, hex4);
      if (!isJson(t)) throw new SyntaxError('JSON.parse');
      result = eval('(' + t + ')');
      return typeof reviver === 'function' ? walk({ '': result }, '') : result;
      function walk(holder, key) {
        var k, v, val = holder[key];
        if (val && typeof val === 'object') {
          for (k in val) {
            if (own.call(val, k)) {
              v = walk(val, k);
              if (v !== undefined) val[k] = v; else delete val[k];
            }
          }
        }
        return reviver.call(holder, key, val);
      }
    };
  }

  // Grammar check by tokens: what is left after the last token may only be
  // white space, and every token must start where the one before ended.
  function isJson(t) {
    var pos = 0, m, c, stack = [], want = 'value', top;
    token.lastIndex = 0;
    for (;;) {
      m = token.exec(t);
      if (!m || m.index !== pos) return want === 'done' && /^[ \t\n\r]*$/.test(t.slice(pos));
      pos = token.lastIndex;
      if (pos === m.index) return false;
      c = m[2] || '';
      top = stack[stack.length - 1];
      if (want === 'done') return false;
      if (want === 'colon') {
        if (c !== ':') return false;
        want = 'value';
      } else if (want === 'next') {
        if (c === ',') {
          want = top === '{' ? 'key' : 'value';
        } else if ((c === ']' && top === '[') || (c === '}' && top === '{')) {
          stack.pop();
          want = stack.length ? 'next' : 'done';
        } else {
          return false;
        }
      } else if (want === 'key' || want === 'firstKey') {
        if (m[1]) {
          want = 'colon';
        } else if (want === 'firstKey' && c === '}') {
          stack.pop();
          want = stack.length ? 'next' : 'done';
        } else {
          return false;
        }
      } else if (want === 'firstValue' && c === ']') {
        stack.pop();
        want = stack.length ? 'next' : 'done';
      } else if (c === '{' || c === '[') {
        stack.push(c);
        want = c === '{' ? 'firstKey' : 'firstValue';
      } else if (c === '') {
        want = stack.length ? 'next' : 'done';
      } else {
        return false;
      }
    }
  }
})();
)JS";

// The two methods look up JSON when they are called, not when this piece runs. On a string, this
// is a wrapper object, which JSON.parse turns back into plain text. Both names show up in a for-in
// walk, and get__count relies on that: an object with three members is walked in five steps, and
// -2 + 5 gives 3. Without this piece its count would be two too low.
constexpr std::string_view kPrototypeScript =
    R"JS(if (typeof Object.prototype.toJSONString !== 'function') {
  Object.prototype.toJSONString = function (filter) { return JSON.stringify(this, filter); };
  Object.prototype.parseJSON = function (filter) { return JSON.parse(this, filter); };
}
)JS";

// True when the engine lacks something the JSON part would install.
constexpr std::string_view kLacksJson =
    "typeof JSON !== 'object' || JSON === null || typeof JSON.stringify !== 'function' || "
    "typeof JSON.parse !== 'function' || typeof Date.prototype.toJSON !== 'function'";

}  // namespace

// The view points into a string that lives until the program ends, so callers may keep it without
// copying.
std::string_view JsonScript() {
  // Built once, on the first call; the language makes other threads wait until a local static is
  // ready. Each piece ends with a line break, which keeps its last statement apart from the next
  // piece.
  static const std::string script =
      std::string(kCountScript) + std::string(kJsonObjectScript) + std::string(kPrototypeScript);
  return script;
}

// kLacksJson must cover each thing the JSON piece can install, or an engine lacking just that
// thing would go without it here. The toJSON methods of strings, numbers and booleans need no test
// of their own, because the script installs them together with Date.prototype.toJSON. The test
// checks JSON itself first, so that its members are not read from a missing or null object.
bool LoadJsonScript(ScriptEngine& engine) {
  // The counter has no guard and goes into each engine. A refusal ends the load at once and
  // nothing takes back the pieces added before it, so after false the engine may hold some of the
  // functions but not the rest.
  if (!engine.AddCode(kCountScript)) return false;
  // Every piece of the JSON part is guarded by "where missing", so in an
  // engine that has them all it would install nothing; compiling it anyway
  // costs more than making the engine's heap.
  if (engine.EvalBool(kLacksJson) && !engine.AddCode(kJsonObjectScript)) return false;
  // Added without asking the engine first, since this short piece carries its own guard. Its
  // result is the result of the whole load, as the earlier pieces have been accepted or skipped by
  // now.
  return engine.AddCode(kPrototypeScript);
}

}  // namespace veltrane
