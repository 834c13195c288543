#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace veltrane {

// Runs one regular expression over one subject text and answers questions
// about the matches, or replaces them. Pattern, subject and results are
// system text (GBK); the matching itself works on characters, so "." takes
// a whole Chinese character and a pattern never matches from a trail byte.
//
// Dialect: the ECMAScript one as PCRE2 reads it with its JavaScript
// compatibility options (\uHHHH, \xHH, [] and [^], a back reference to an
// unset group matching empty); "." matches neither CR nor LF. \s is
// ECMAScript's white space, the full-width space U+3000 (GBK A1 A1)
// included. A decimal escape \N is a back reference when the pattern has N
// groups, before or after it; otherwise it is a legacy octal escape (\1 is
// U+0001) or, for \8 and \9, the digit itself. In multiline
// mode "^" matches at the start of the subject and right after every CR or
// LF, "$" at the end and right before every CR or LF; otherwise they match
// only at the very start and the very end.
//
// Failures: an invalid pattern, or a match that runs past PCRE2's work
// limits, makes Search return false, and every later question then gives
// empty text, 0 or -1. Nothing throws.
//
// Copies share the compiled results of the last Search (they are never
// changed, only replaced by a new Search), so a copy answers the same
// questions. An object is used on one thread; distinct objects, copies
// included, may be used on different threads.
class RegexMatcher {
 public:
  // Compiles `pattern` and runs it over `subject`, dropping the results of
  // any earlier Search. Defaults: not case-sensitive, multiline, global (all
  // matches; otherwise the first only). With `quoteSubstitution` every
  // "#引号" in the pattern stands for a double quote. True when the pattern
  // compiled and ran, also when it found nothing.
  bool Search(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
              bool multiline = true, bool global = true, bool quoteSubstitution = false);

  // The pattern of the last successful Search, quote substitution applied;
  // empty text when there is none.
  [[nodiscard]] std::string GetPattern() const;

  // The subject with every match found (the first only, when not global)
  // replaced by `replacement`, in which $& is the match, $` the text before
  // it, $' the text after it, $1..$99 a group (empty when unset), $$ a "$";
  // any other "$" stands for itself. Empty text after a failed Search.
  [[nodiscard]] std::string ReplaceAll(std::string_view replacement) const;

  // Number of matches found.
  [[nodiscard]] int MatchCount() const;

  // The text of match `matchIndex` (1-based). When `position` is given it
  // receives the match's own 0-based byte offset in the subject (never that
  // of an equal text elsewhere). An index out of range gives empty text and
  // position -1.
  [[nodiscard]] std::string MatchText(int matchIndex, std::ptrdiff_t* position = nullptr) const;

  // The text of group `submatchIndex` (1-based) of match `matchIndex`
  // (1-based; 0 gives the whole match), with its 0-based byte offset in
  // `position` when given. A
  // group that took no part in the match, or an index out of range, gives
  // empty text and position -1.
  [[nodiscard]] std::string SubmatchText(int matchIndex, int submatchIndex,
                                         std::ptrdiff_t* position = nullptr) const;

  // Number of groups of the first match (the pattern's capturing groups);
  // 0 when nothing matched.
  [[nodiscard]] int SubmatchCount() const;

 private:
  struct State;
  std::shared_ptr<const State> state_;
};

}  // namespace veltrane
