#include "settings/TooDeepTomlLine.h"

namespace veltrane {
namespace {

// How many `quote`s stand at `at`, counted up to `most` (a file of quotes
// alone must not be counted over and over).
std::size_t QuoteRun(std::string_view text, std::size_t at, char quote, std::size_t most) {
  std::size_t run = 0;
  while (run < most && at + run < text.size() && text[at + run] == quote) ++run;
  return run;
}

// A multi-line string ends at the first run of three or more of its quotes;
// the library takes at most five of them into that run (one or two of a run
// of four or five being text), and so does this scanner.
constexpr std::size_t kLongestClosingRun = 5;

}  // namespace

// Why this cannot be talked around. The library makes a table only from a
// key or a table header it has read to its end, so the tree it holds at any
// moment (and walks on success, or frees while its syntax error unwinds) is
// built from text it has already read. Up to the first place where this
// scanner and the library read the text differently, every dot of every key
// and header, and every open bracket, was counted here. For text the library
// accepts the two readings are the same throughout; they can part only at
// these places, and at each the library throws at that place, before it
// reads a key or a header from the text after it:
//  - A quote or '#' outside strings and comments that the library does not
//    take as opening a string or a comment: neither may stand anywhere else
//    in TOML (not in a bare key, a number, a date or a boolean, nor right
//    after a value), so the library stops at it.
//  - A backslash in a basic string: this scanner skips the one byte after
//    it. The library accepts only \b \f \n \r \t \" \\ \uXXXX \UXXXXXXXX and,
//    in a multi-line string, a backslash ending its line (spaces, then the
//    line end); any other escape is refused there. The accepted ones end
//    where this scanner carries on, or are followed by hex digits or by the
//    spaces and line ends the line-ending backslash trims, none of which
//    closes a string. Literal strings have no escapes in either reading.
//  - A line end inside a one-line string: a control character there, which
//    the library refuses; this scanner returns to plain text at it only to
//    keep counting lines.
//  - A run of quotes inside a multi-line string: both take one or two as
//    text and three to five as the end (one or two of four or five being
//    text); from a sixth on, the library stops, as nothing may follow a value
//    straight away, while this scanner takes it as opening a new string.
//  - Bytes that are no UTF-8, a carriage return not before a line feed,
//    any other control character but a tab, the file ending inside a
//    string: all refused by the library where they stand (its UTF-8 reader
//    may refuse a little ahead of its parser, which is earlier still). Only
//    ASCII bytes matter to this scanner; every byte of a multi-byte UTF-8
//    character is above 0x7F, and the library's decoder refuses overlong
//    forms, so no character the library reads as a quote, '#', bracket, dot
//    or line feed is anything else here, nor the other way round.
// While the readings agree, the count holds what the library nests: a key or
// table name is on one line (only spaces and tabs may stand around its
// dots), so all its dots fall in one line's count; every bracket or brace
// the library opens is counted, and one that closes nothing is refused by
// the library. Both count lines by line feeds, so a line this scanner names
// is the line the library would name. Where this scanner is stricter than
// needed (a dot in a number, a table header's brackets) it refuses more,
// never less.
std::size_t TooDeepTomlLine(std::string_view text) {
  enum class In { kPlain, kComment, kBasic, kLiteral, kLongBasic, kLongLiteral };
  In in = In::kPlain;
  std::size_t brackets = 0;
  std::size_t dots = 0;
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      dots = 0;
      if (in == In::kComment || in == In::kBasic || in == In::kLiteral) in = In::kPlain;
      continue;
    }
    switch (in) {
      case In::kComment:
        break;
      case In::kBasic:
      case In::kLongBasic:
        if (c == '\\') {
          // A line feed after it is left to be counted as one.
          if (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        } else if (c == '"') {
          if (in == In::kBasic) {
            in = In::kPlain;
          } else {
            const std::size_t run = QuoteRun(text, i, '"', kLongestClosingRun);
            if (run >= 3) in = In::kPlain;
            i += run - 1;
          }
        }
        break;
      case In::kLiteral:
      case In::kLongLiteral:
        if (c == '\'') {
          if (in == In::kLiteral) {
            in = In::kPlain;
          } else {
            const std::size_t run = QuoteRun(text, i, '\'', kLongestClosingRun);
            if (run >= 3) in = In::kPlain;
            i += run - 1;
          }
        }
        break;
      case In::kPlain:
        if (c == '#') {
          in = In::kComment;
        } else if (c == '"' || c == '\'') {
          // Three quotes open a multi-line string; "" and '' are empty
          // one-line strings, which the two branches below close at once.
          const bool isLong = QuoteRun(text, i, c, 3) == 3;
          if (isLong) i += 2;
          if (c == '"') {
            in = isLong ? In::kLongBasic : In::kBasic;
          } else {
            in = isLong ? In::kLongLiteral : In::kLiteral;
          }
        } else if (c == '[' || c == '{') {
          if (++brackets > kMostTomlBrackets) return line;
        } else if (c == ']' || c == '}') {
          if (brackets > 0) --brackets;
        } else if (c == '.') {
          if (++dots > kMostTomlDotsInLine) return line;
        }
        break;
    }
  }
  return 0;
}

}  // namespace veltrane
