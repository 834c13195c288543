#include "text/RegexMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text/Encoding.h"
#include "text/TextHelpers.h"

namespace veltrane {

struct RegexMatcher::State {
  std::string pattern;     // GBK, as set
  std::u16string subject;  // the subject as the engine saw it
  int groupCount = 0;
  // Per match: groupCount + 1 pairs of UTF-16 offsets (start, end), unset
  // groups as PCRE2_UNSET.
  std::vector<std::vector<size_t>> matches;
};

namespace {

struct CodeDeleter {
  void operator()(pcre2_code_16* code) const { pcre2_code_free_16(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data_16* data) const { pcre2_match_data_free_16(data); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context_16* context) const {
    pcre2_compile_context_free_16(context);
  }
};
using Code = std::unique_ptr<pcre2_code_16, CodeDeleter>;
using MatchData = std::unique_ptr<pcre2_match_data_16, MatchDataDeleter>;
using CompileContext = std::unique_ptr<pcre2_compile_context_16, CompileContextDeleter>;

// PCRE2's own multiline mode takes CR LF as one line break, so "^" does not
// match between its CR and LF; the ECMAScript rule does. Outside character
// classes, "^" and "$" are therefore rewritten as the lookarounds that say
// exactly that rule.
std::u16string WithLineAnchors(std::u16string_view pattern) {
  static constexpr std::u16string_view kLineStart = u"(?<![^\\r\\n])";
  static constexpr std::u16string_view kLineEnd = u"(?![^\\r\\n])";
  std::u16string out;
  out.reserve(pattern.size() + 16);
  bool inClass = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    if (c == u'\\') {
      out.push_back(c);
      if (i + 1 < pattern.size()) out.push_back(pattern[++i]);
    } else if (inClass) {
      if (c == u']') inClass = false;
      out.push_back(c);
    } else if (c == u'[') {
      inClass = true;
      out.push_back(c);
      // A "]" right after "[" or "[^" closes an empty class in ECMAScript.
    } else if (c == u'^') {
      out.append(kLineStart);
    } else if (c == u'$') {
      out.append(kLineEnd);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// ECMAScript white space and line terminators, as the inside of a class,
// and their complement: PCRE2 without Unicode properties takes \s for ASCII
// white space only, and with them it would change \w, \d and \b as well.
// Written with \uHHHH, the only hex escape PCRE2_ALT_BSUX leaves.
constexpr std::u16string_view kSpaceClass =
    u"\\t\\n\\u000B\\f\\r\\u0020\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F"
    u"\\u3000\\uFEFF";
constexpr std::u16string_view kNonSpaceClass =
    u"\\u0000-\\u0008\\u000E-\\u001F\\u0021-\\u009F\\u00A1-\\u167F\\u1681-\\u1FFF"
    u"\\u200B-\\u2027\\u202A-\\u202E\\u2030-\\u205E\\u2060-\\u2FFF\\u3001-\\uFEFE"
    u"\\uFF00-\U0010FFFF";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsOctal(char16_t c) { return c >= u'0' && c <= u'7'; }

// The capturing groups of an ECMAScript pattern, counted the way its decimal
// escapes are judged: all of them, also those after the escape.
size_t CountGroups(std::u16string_view pattern) {
  size_t groups = 0;
  bool inClass = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (c == u'\\') {
      ++i;
    } else if (inClass) {
      inClass = c != u']';
    } else if (c == u'[') {
      inClass = true;
    } else if (c == u'(') {
      const std::u16string_view rest = pattern.substr(i + 1);
      // (?<name> and PCRE2's (?P<name> and (?'name' capture; (?<= and (?<!
      // look behind; (?: and the other (? forms, and (*VERB), do not.
      if (!rest.starts_with(u'?') && !rest.starts_with(u'*')) {
        ++groups;
      } else if ((rest.starts_with(u"?<") && !rest.starts_with(u"?<=") &&
                  !rest.starts_with(u"?<!")) ||
                 rest.starts_with(u"?P<") || rest.starts_with(u"?'")) {
        ++groups;
      }
    }
  }
  return groups;
}

void AppendCodeUnitEscape(std::u16string& out, unsigned value) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  out.append(u"\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

// The pattern with the escapes whose meaning PCRE2 reads differently from
// ECMAScript spelled out in PCRE2's terms: \s and \S as explicit classes, and
// a decimal escape \N (N from 1) as a back reference only when the pattern
// has N groups, else as ECMAScript's legacy forms: up to three octal digits
// (two from \4 up, none past \377), or for \8 and \9 the digit itself. PCRE2
// would refuse \N with too few groups, and would take \10 and up as a
// reference only to a group that comes before it.
std::u16string WithEcmaScriptEscapes(std::u16string_view pattern) {
  const size_t groups = CountGroups(pattern);
  std::u16string out;
  out.reserve(pattern.size() + 16);
  bool inClass = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (c != u'\\' || i + 1 >= pattern.size()) {
      if (inClass) {
        inClass = c != u']';
      } else if (c == u'[') {
        inClass = true;
      }
      out.push_back(c);
      continue;
    }
    const char16_t e = pattern[++i];
    if (e == u's' || e == u'S') {
      const std::u16string_view members = e == u's' ? kSpaceClass : kNonSpaceClass;
      if (inClass) {
        out.append(members);
      } else {
        out.append(e == u's' ? u"[" : u"[^");
        out.append(kSpaceClass);
        out.push_back(u']');
      }
      continue;
    }
    if (e < u'1' || e > u'9') {
      out.push_back(c);
      out.push_back(e);
      continue;
    }
    // All the digits name the group; a number past any group count will do.
    size_t end = i;
    size_t number = 0;
    for (; end < pattern.size() && IsDigit(pattern[end]); ++end) {
      number = std::min<size_t>(number * 10 + (pattern[end] - u'0'), 100000);
    }
    if (!inClass && number <= groups) {
      out.append(u"\\g{");
      for (char ch : std::to_string(number)) out.push_back(static_cast<char16_t>(ch));
      out.push_back(u'}');
      i = end - 1;
    } else if (!IsOctal(e)) {
      AppendCodeUnitEscape(out, e);
    } else {
      unsigned value = e - u'0';
      for (int more = e <= u'3' ? 2 : 1;
           more > 0 && i + 1 < pattern.size() && IsOctal(pattern[i + 1]); --more) {
        value = value * 8 + (pattern[++i] - u'0');
      }
      AppendCodeUnitEscape(out, value);
    }
  }
  return out;
}

// One code point on from `at`: a surrogate pair is never split.
size_t NextCharacter(std::u16string_view s, size_t at) {
  if (at + 1 < s.size() && s[at] >= 0xD800 && s[at] <= 0xDBFF && s[at + 1] >= 0xDC00 &&
      s[at + 1] <= 0xDFFF)
    return at + 2;
  return at + 1;
}

}  // namespace

bool RegexMatcher::Search(std::string_view pattern, std::string_view subject, bool caseSensitive,
                          bool multiline, bool global, bool quoteSubstitution) {
  state_.reset();
  auto state = std::make_shared<State>();
  state->pattern =
      quoteSubstitution ? ReplaceText(pattern, SysText("#引号"), "\"") : std::string(pattern);
  std::u16string source = WithEcmaScriptEscapes(Utf16FromGbk(state->pattern));
  if (multiline) source = WithLineAnchors(source);
  state->subject = Utf16FromGbk(subject);

  CompileContext context(pcre2_compile_context_create_16(nullptr));
  if (!context) return false;
  pcre2_set_newline_16(context.get(), PCRE2_NEWLINE_ANYCRLF);
  uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                     PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY;
  if (!caseSensitive) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  Code code(pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(source.data()), source.size(), options,
                             &error, &errorOffset, context.get()));
  if (!code) return false;
  uint32_t groups = 0;
  pcre2_pattern_info_16(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
  state->groupCount = static_cast<int>(groups);
  MatchData data(pcre2_match_data_create_from_pattern_16(code.get(), nullptr));
  if (!data) return false;

  const auto* subjectUnits = reinterpret_cast<PCRE2_SPTR16>(state->subject.data());
  const size_t length = state->subject.size();
  size_t start = 0;
  // The first call checks that the subject is valid UTF-16; the later ones
  // skip that check, which would otherwise make many matches quadratic.
  uint32_t matchOptions = 0;
  while (start <= length) {
    int rc =
        pcre2_match_16(code.get(), subjectUnits, length, start, matchOptions, data.get(), nullptr);
    matchOptions = PCRE2_NO_UTF_CHECK;
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return false;  // a work limit, or a bad subject: no answers
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(data.get());
    std::vector<size_t> spans(2 * (groups + 1), PCRE2_UNSET);
    for (size_t k = 0; k < 2 * static_cast<size_t>(rc) && k < spans.size(); ++k)
      spans[k] = ovector[k];
    size_t matchStart = spans[0], matchEnd = spans[1];
    state->matches.push_back(std::move(spans));
    if (!global) break;
    // As in ECMAScript, an empty match moves the next search on by one
    // character, so the loop always ends.
    start = matchEnd > matchStart ? matchEnd : NextCharacter(state->subject, matchEnd);
  }
  state_ = std::move(state);
  return true;
}

std::string RegexMatcher::GetPattern() const { return state_ ? state_->pattern : std::string(); }

std::string RegexMatcher::ReplaceAll(std::string_view replacement) const {
  if (!state_) return {};
  const std::u16string& subject = state_->subject;
  std::u16string with = Utf16FromGbk(replacement);
  std::u16string out;
  out.reserve(subject.size());
  size_t done = 0;
  for (const auto& spans : state_->matches) {
    size_t matchStart = spans[0], matchEnd = spans[1];
    out.append(subject, done, matchStart - done);
    auto group = [&](size_t n) {
      if (spans[2 * n] != PCRE2_UNSET)
        out.append(subject, spans[2 * n], spans[2 * n + 1] - spans[2 * n]);
    };
    auto digit = [&](size_t at) -> int {
      return at < with.size() && with[at] >= u'0' && with[at] <= u'9' ? with[at] - u'0' : -1;
    };
    const auto groups = static_cast<size_t>(state_->groupCount);
    for (size_t i = 0; i < with.size(); ++i) {
      char16_t c = with[i];
      if (c != u'$' || i + 1 >= with.size()) {
        out.push_back(c);
        continue;
      }
      char16_t next = with[i + 1];
      int d1 = digit(i + 1), d2 = digit(i + 2);
      if (next == u'$') {
        out.push_back(u'$');
        ++i;
      } else if (next == u'&') {
        group(0);
        ++i;
      } else if (next == u'`') {
        out.append(subject, 0, matchStart);
        ++i;
      } else if (next == u'\'') {
        out.append(subject, matchEnd);
        ++i;
      } else if (d1 >= 0 && d2 >= 0 && d1 * 10 + d2 >= 1 &&
                 static_cast<size_t>(d1 * 10 + d2) <= groups) {
        group(static_cast<size_t>(d1 * 10 + d2));
        i += 2;
      } else if (d1 >= 1 && static_cast<size_t>(d1) <= groups) {
        group(static_cast<size_t>(d1));
        ++i;
      } else {
        out.push_back(c);
      }
    }
    done = matchEnd;
  }
  out.append(subject, done);
  return GbkFromUtf16(out);
}

int RegexMatcher::MatchCount() const {
  return state_ ? static_cast<int>(state_->matches.size()) : 0;
}

std::string RegexMatcher::MatchText(int matchIndex, std::ptrdiff_t* position) const {
  return SubmatchText(matchIndex, 0, position);
}

std::string RegexMatcher::SubmatchText(int matchIndex, int submatchIndex,
                                       std::ptrdiff_t* position) const {
  if (position != nullptr) *position = -1;
  if (!state_ || matchIndex < 1 || matchIndex > MatchCount() || submatchIndex < 0 ||
      submatchIndex > state_->groupCount)
    return {};
  const auto& spans = state_->matches[static_cast<size_t>(matchIndex - 1)];
  size_t start = spans[2 * static_cast<size_t>(submatchIndex)];
  size_t end = spans[2 * static_cast<size_t>(submatchIndex) + 1];
  if (start == PCRE2_UNSET) return {};
  std::u16string_view subject = state_->subject;
  if (position != nullptr) {
    // Deliberately the match's own offset, not the first equal text found by
    // a byte search begun near it: the two agree whenever that search finds
    // the match itself, and where an equal text comes earlier the match's
    // own offset is the true answer. The subject came from GBK, so the GBK
    // form of the text before the match is exactly as long as the bytes
    // before it in the caller's text.
    *position = static_cast<std::ptrdiff_t>(GbkFromUtf16(subject.substr(0, start)).size());
  }
  return GbkFromUtf16(subject.substr(start, end - start));
}

int RegexMatcher::SubmatchCount() const {
  return state_ && !state_->matches.empty() ? state_->groupCount : 0;
}

}  // namespace veltrane
