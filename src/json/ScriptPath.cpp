/*
 * Checks a member path and writes it out anew as accessor code, so the caller's spacing, quotes
 * and escapes do not reach the statement as typed. ScriptPath::Join calls ScriptPath::Read, which
 * runs a PathReader once over the text and collects the accessor, the segments and whether the
 * path began with a bracket. The reader's methods share one position and move it forward only,
 * each leaving it just past what it accepted. A refusal at any depth comes back as false and ends
 * as nullopt, so a half-built accessor is not handed out.
 */
#include "json/ScriptPath.h"

#include "json/ScriptLiteral.h"
#include "text/Encoding.h"

namespace veltrane {
namespace {

bool IsAsciiNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed multi-byte character at `at` (2 or 4), else 0.
size_t MultiByteLength(std::string_view text, size_t at) {
  // A length of 1 at a byte of 0x80 or above means no whole character starts there, which callers
  // treat as a refusal.
  const size_t length = SystemCharLength(text.substr(at));
  return length > 1 ? length : 0;
}

// Walks a path once, left to right, building the accessor as it goes; any
// refusal ends the walk.
class PathReader {
 public:
  explicit PathReader(std::string_view path) : path_(path) {}

  // The outputs are filled as the walk goes, so after false they may hold the segments before the
  // bad one and must be dropped.
  bool Read(std::string& accessor, std::vector<ScriptPath::Segment>& segments,
            bool& startsWithBracket) {
    SkipSpaces();
    if (AtEnd()) return false;  // only spaces: the engine would see "da.  "
    startsWithBracket = Peek() == '[';
    bool first = true;
    while (true) {
      SkipSpaces();
      if (AtEnd()) return true;
      ScriptPath::Segment segment;
      if (Peek() == '[') {
        segment.sourceBegin = pos_;
        if (!ReadBracket(accessor, segment.integer)) return false;
      } else {
        if (!first) {
          // A later name needs its dot, while a bracket may follow directly: "a[0].b" passes, but
          // "a b" stops here at "b", as does "a(b)" at the parenthesis.
          if (Peek() != '.') return false;
          ++pos_;
          SkipSpaces();
        }
        segment.sourceBegin = pos_;
        if (!ReadName(accessor)) return false;
      }
      segments.push_back(std::move(segment));
      first = false;
    }
  }

 private:
  [[nodiscard]] bool AtEnd() const { return pos_ >= path_.size(); }
  [[nodiscard]] unsigned char Peek() const { return static_cast<unsigned char>(path_[pos_]); }

  void SkipSpaces() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++pos_;
  }

  bool ReadName(std::string& accessor) {
    size_t begin = pos_;
    bool ascii = true;
    while (!AtEnd()) {
      unsigned char c = Peek();
      if (IsAsciiNameByte(c)) {
        ++pos_;
      } else if (c >= 0x80) {
        const size_t length = MultiByteLength(path_, pos_);
        if (length == 0) return false;
        // 0xA1 0xA1 is the GBK full-width space, which script syntax takes as white space and not
        // as part of a name.
        if (c == 0xA1 && static_cast<unsigned char>(path_[pos_ + 1]) == 0xA1) return false;
        ascii = false;
        pos_ += length;
      } else {
        break;
      }
    }
    std::string_view name = path_.substr(begin, pos_ - begin);
    // An empty name covers ".a", "a..b", "a.[0]" and a trailing dot, since ReadName stops at once
    // on a byte that cannot belong to a name.
    if (name.empty() || IsDigit(static_cast<unsigned char>(name[0]))) return false;
    // A name with Chinese characters is written as a quoted member, which
    // reads the same member and keeps every non-ASCII byte inside a literal.
    if (ascii) {
      accessor += '.';
      accessor += name;
    } else {
      accessor += '[';
      AppendScriptLiteral(accessor, name);
      accessor += ']';
    }
    return true;
  }

  bool ReadBracket(std::string& accessor, std::string& integer) {
    ++pos_;  // "["
    SkipSpaces();
    if (AtEnd()) return false;
    accessor += '[';
    if (Peek() == '\'' || Peek() == '"') {
      std::u16string key;
      if (!ReadQuoted(key)) return false;
      // The key is decoded and then quoted afresh, so ["it's"] goes out as ['it\'s'].
      AppendScriptLiteral(accessor, key);
    } else {
      size_t begin = pos_;
      if (Peek() == '-') ++pos_;
      size_t digits = pos_;
      while (!AtEnd() && IsDigit(Peek())) ++pos_;
      // No digit means "[]", "[-]" or a variable as in "[i]"; an expression such as "[1+2]" gets
      // past this and fails at the check for the closing bracket.
      if (pos_ == digits) return false;
      // Filled for a number only, sign included, so an empty integer marks a name or a quoted key.
      integer.assign(path_.substr(begin, pos_ - begin));
      accessor += integer;
    }
    SkipSpaces();
    if (AtEnd() || Peek() != ']') return false;
    ++pos_;
    accessor += ']';
    return true;
  }

  bool ReadQuoted(std::u16string& key) {
    const unsigned char quote = Peek();
    ++pos_;
    std::string run;  // raw GBK not yet converted
    auto flush = [&] {
      // Escapes go straight into key as UTF-16, so the raw bytes before them must be converted
      // first or the characters would change order.
      if (!run.empty()) key += Utf16FromGbk(run);
      run.clear();
    };
    while (true) {
      if (AtEnd()) return false;
      unsigned char c = Peek();
      if (c == quote) {
        ++pos_;
        flush();
        return true;
      }
      if (c == '\r' || c == '\n') return false;
      if (c >= 0x80) {
        const size_t length = MultiByteLength(path_, pos_);
        if (length == 0) return false;
        // Taken whole because the second byte of a GBK character can be 0x5C, which would
        // otherwise be read as the start of an escape.
        run.append(path_.substr(pos_, length));
        pos_ += length;
        continue;
      }
      if (c != '\\') {
        run += static_cast<char>(c);
        ++pos_;
        continue;
      }
      ++pos_;
      if (AtEnd()) return false;
      unsigned char e = Peek();
      if (e >= 0x80) continue;  // a backslash before a multi-byte character stands for it
      flush();
      ++pos_;
      switch (e) {
        case 'b':
          key += u'\b';
          break;
        case 'f':
          key += u'\f';
          break;
        case 'n':
          key += u'\n';
          break;
        case 'r':
          key += u'\r';
          break;
        case 't':
          key += u'\t';
          break;
        case 'v':
          key += u'\v';
          break;
        case '0':
          if (!AtEnd() && IsDigit(Peek())) return false;  // an old octal escape
          key += u'\0';
          break;
        case 'x':
        case 'u': {
          int count = e == 'x' ? 2 : 4;
          unsigned value = 0;
          for (int k = 0; k < count; ++k) {
            if (AtEnd()) return false;
            int digit = HexValue(Peek());
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
            ++pos_;
          }
          key += static_cast<char16_t>(value);
          break;
        }
        case '\r':
        case '\n':
          return false;
        default:
          if (IsDigit(e)) return false;  // an old octal escape
          // Any other ASCII character stands for itself, which is how an escaped quote or
          // backslash gets into the key.
          key += static_cast<char16_t>(e);
      }
    }
  }

  std::string_view path_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<ScriptPath> ScriptPath::Read(std::string_view path) {
  ScriptPath parsed;
  // An empty path is a valid result without segments, unlike one of spaces only, which the reader
  // refuses; Join relies on the difference.
  if (path.empty()) return parsed;
  PathReader reader(path);
  if (!reader.Read(parsed.accessor_, parsed.segments_, parsed.startsWithBracket_))
    return std::nullopt;
  return parsed;
}

std::optional<std::string> ScriptPath::Join(std::string_view variable, std::string_view path,
                                            PathJoin join) {
  std::optional<ScriptPath> parsed = Read(path);
  if (!parsed) return std::nullopt;
  // Only the two target joins let an empty path mean the variable itself; for the others it is a
  // refusal.
  if (parsed->IsEmpty()) {
    if (join == PathJoin::kTarget || join == PathJoin::kTargetB) return std::string(variable);
    return std::nullopt;
  }
  // A leading bracket after the "." of a plain join is a syntax error.
  if (parsed->StartsWithBracket() && (join == PathJoin::kPlain || join == PathJoin::kTarget))
    return std::nullopt;
  std::string code(variable);
  // With variable "da", the path " item . title" gives "da.item.title", as the accessor brings its
  // own dots and brackets.
  code += parsed->Accessor();
  return code;
}

}  // namespace veltrane
