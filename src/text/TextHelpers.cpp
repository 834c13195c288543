#include "text/TextHelpers.h"

#include <algorithm>
#include <climits>
#include <random>

#include "text/Encoding.h"

namespace veltrane {
namespace {

constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

// Bytes taken by the character that starts at `i` (1, 2 or 4).
size_t CharLength(std::string_view text, size_t i) { return SystemCharLength(text.substr(i)); }

unsigned char FoldAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Whether `needle` matches `text` at `at`, which begins a character. The
// comparison walks the text's characters so that letter folding never
// touches a trail byte and a needle cannot end inside a multi-byte
// character.
bool MatchesAt(std::string_view text, size_t at, std::string_view needle, bool ignoreCase) {
  if (needle.size() > text.size() - at) return false;
  size_t k = 0;
  while (k < needle.size()) {
    size_t i = at + k;
    size_t len = CharLength(text, i);
    if (len > 1) {
      if (needle.substr(k, len) != text.substr(i, len)) return false;
    } else {
      auto a = static_cast<unsigned char>(text[i]);
      auto b = static_cast<unsigned char>(needle[k]);
      if (ignoreCase ? FoldAscii(a) != FoldAscii(b) : a != b) return false;
    }
    k += len;
  }
  return true;
}

// 0-based offset of the first match at a character boundary at or after
// `from`, or npos.
size_t FindFrom(std::string_view text, std::string_view needle, size_t from, bool ignoreCase) {
  if (needle.empty()) return std::string_view::npos;
  // Only a character whose first byte could start the needle is compared in
  // full; the walk itself must visit every character to keep the boundaries.
  const auto first = static_cast<unsigned char>(needle[0]);
  const unsigned char firstFolded = FoldAscii(first);
  const size_t size = text.size();
  size_t i = from;
  while (i < size) {
    auto c = static_cast<unsigned char>(text[i]);
    if (const size_t len = CharLength(text, i); len > 1) {
      if (c == first && MatchesAt(text, i, needle, ignoreCase)) return i;
      i += len;
    } else {
      bool candidate = c == first || (ignoreCase && FoldAscii(c) == firstFolded);
      if (candidate && MatchesAt(text, i, needle, ignoreCase)) return i;
      i += 1;
    }
  }
  return std::string_view::npos;
}

// A 1-based start position as a 0-based offset; below 1 counts as 1.
size_t StartOffset(std::ptrdiff_t start) { return start < 1 ? 0 : static_cast<size_t>(start - 1); }

// The first character boundary at or after `offset`. Boundaries are counted
// from the start of the text: a start position that falls inside
// a character must not make a trail byte a lead byte, or every boundary after
// it shifts and a marker such as "【" right behind is never found.
size_t BoundaryAtOrAfter(std::string_view text, size_t offset) {
  size_t i = 0;
  while (i < offset && i < text.size()) i += CharLength(text, i);
  return i;
}

// A caller's 1-based start position as the offset where a search begins.
size_t SearchStart(std::string_view text, std::ptrdiff_t start) {
  return BoundaryAtOrAfter(text, StartOffset(start));
}

size_t ClampCount(std::ptrdiff_t count, size_t size) {
  if (count <= 0) return 0;
  return static_cast<size_t>(count) >= size ? size : static_cast<size_t>(count);
}

std::string QuoteMarker(std::string_view marker) {
  // Callers write a double quote inside a marker as this placeholder.
  static const std::string kQuotePlaceholder = SysText("#引号");
  return ReplaceText(marker, kQuotePlaceholder, "\"");
}

std::mt19937& RandomSource() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace

std::ptrdiff_t FindText(std::string_view text, std::string_view needle, std::ptrdiff_t start,
                        bool ignoreCase) {
  size_t at = FindFrom(text, needle, SearchStart(text, start), ignoreCase);
  return at == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(at) + 1;
}

std::string ReplaceText(std::string_view text, std::string_view from, std::string_view to,
                        bool ignoreCase) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (size_t at = FindFrom(text, from, 0, ignoreCase); at != std::string_view::npos;
       at = FindFrom(text, from, done, ignoreCase)) {
    out.append(text.substr(done, at - done));
    out.append(to);
    done = at + from.size();
  }
  out.append(text.substr(done));
  return out;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  if (separator.empty()) return {std::string(text)};
  size_t done = 0;
  for (size_t at = FindFrom(text, separator, 0, false); at != std::string_view::npos;
       at = FindFrom(text, separator, done, false)) {
    items.emplace_back(text.substr(done, at - done));
    done = at + separator.size();
  }
  if (done < text.size()) items.emplace_back(text.substr(done));
  return items;
}

std::string TrimText(std::string_view text) {
  for (;;) {
    if (text.starts_with(' ')) {
      text.remove_prefix(1);
    } else if (text.starts_with(kFullWidthSpace)) {
      text.remove_prefix(2);
    } else {
      break;
    }
  }
  for (;;) {
    if (text.ends_with(' ')) {
      // A 0x20 after a lead byte is still a space: GBK trail bytes start at
      // 0x40, so it can only be a broken character followed by a space.
      text.remove_suffix(1);
    } else if (text.ends_with(kFullWidthSpace)) {
      text.remove_suffix(2);
    } else {
      break;
    }
  }
  return std::string(text);
}

std::string TextBefore(std::string_view text, std::string_view separator, std::ptrdiff_t start,
                       bool ignoreCase) {
  size_t at = FindFrom(text, separator, SearchStart(text, start), ignoreCase);
  return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}

std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, std::ptrdiff_t start, bool ignoreCase) {
  std::string open = QuoteMarker(startMarker);
  std::string close = QuoteMarker(endMarker);
  size_t at = FindFrom(text, open, SearchStart(text, start), ignoreCase);
  if (at == std::string_view::npos) return {};
  size_t from = at + open.size();
  size_t end = FindFrom(text, close, from, ignoreCase);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(from, end - from));
}

std::string TextAfterLast(std::string_view text, std::string_view marker,
                          std::optional<std::ptrdiff_t> start, bool ignoreCase) {
  if (start && *start < 1) return {};
  size_t last = text.size();
  if (start && static_cast<size_t>(*start) <= text.size()) last = static_cast<size_t>(*start) - 1;
  size_t found = std::string_view::npos;
  for (size_t at = FindFrom(text, marker, 0, ignoreCase);
       at != std::string_view::npos && at <= last;
       at = FindFrom(text, marker, at + CharLength(text, at), ignoreCase)) {
    found = at;
  }
  if (found == std::string_view::npos) return {};
  return std::string(text.substr(found + marker.size()));
}

std::string TextDropLeft(std::string_view text, std::ptrdiff_t count) {
  return std::string(text.substr(ClampCount(count, text.size())));
}

std::string TextDropRight(std::string_view text, std::ptrdiff_t count) {
  return std::string(text.substr(0, text.size() - ClampCount(count, text.size())));
}

std::ptrdiff_t FindSubtext(std::string_view text, std::string_view subtext, std::ptrdiff_t start,
                           bool ignoreCase) {
  if (text.empty() || subtext.empty()) return -1;
  size_t from = StartOffset(start);
  if (from >= text.size()) return -1;
  size_t at;
  if (ignoreCase) {
    auto lower = [](std::string_view s) {
      std::string out(s);
      for (char& c : out) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
      return out;
    };
    at = lower(text).find(lower(subtext), from);
  } else {
    at = text.find(subtext, from);
  }
  return at == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(at) + 1;
}

std::string TrimSpacesInPlace(std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
  } else {
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
  }
  return text;
}

int RandomInRange(int min, int max) {
  if (max == 0) max = INT_MAX;
  if (min > max) std::swap(min, max);
  return std::uniform_int_distribution<int>(min, max)(RandomSource());
}

std::string RandomDigits(int count, int kind) {
  std::string out;
  if (count <= 0) return out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (kind == 0) {
      out.push_back(static_cast<char>('0' + RandomInRange(0, 9)));
    } else {
      int step = RandomInRange(0, 4) * 2;
      out.push_back(static_cast<char>((kind == 1 ? '1' : '0') + step));
    }
  }
  return out;
}

}  // namespace veltrane
