/*
 * Merges two cookie texts by splitting them into items, comparing names and joining the survivors.
 * MergeCookies lets the new items claim their names first, then drops deletions, and DistinctJoin
 * removes repeated items last. Positions from FindText and IndexOfText count from 1, so anything
 * below 1 means not found.
 */
#include "http/CookieMerge.h"

#include "text/Encoding.h"
#include "text/TextHelpers.h"

namespace veltrane {
namespace {

constexpr std::string_view kDeletedMark = "=deleted";
constexpr std::string_view kFullWidthSpace = "\xA1\xA1";
constexpr std::string_view kOutputSeparator = "; ";

std::string RemoveSpaces(std::string_view text) {
  // Removing a whole character never moves the boundaries of the ones after
  // it, so the two kinds of space can go one after the other.
  return ReplaceText(ReplaceText(text, " ", ""), kFullWidthSpace, "");
}

// Bytes of the character at `pos`.
size_t CharLength(std::string_view text, size_t pos) { return SystemCharLength(text.substr(pos)); }

bool IsDeletedCookie(std::string_view item) {
  return item.size() >= kDeletedMark.size() &&
         item.substr(item.size() - kDeletedMark.size()) == kDeletedMark;
}

}  // namespace

std::string MergeCookies(std::string& oldCookies, std::string& newCookies) {
  oldCookies = RemoveSpaces(oldCookies);
  newCookies = RemoveSpaces(newCookies);

  std::vector<std::string> merged = SplitText(newCookies, ";");
  for (std::string& item : SplitText(oldCookies, ";")) {
    // The check also sees old items already added, so of two old items with one name the first
    // stays. New items are not compared with each other by name.
    if (!HasCookieNamed(merged, CookieName(item))) merged.push_back(std::move(item));
  }

  std::string text;
  for (const std::string& item : merged) {
    // Deletions are dropped only after the merge, because they must first keep out the old item of
    // that name: old "a=1;b=2" with new "a=deleted;c=3" gives "c=3; b=2".
    if (IsDeletedCookie(item)) continue;
    text += item;
    text += kOutputSeparator;
  }
  if (!text.empty()) text.resize(text.size() - kOutputSeparator.size());

  // Items hold no spaces by now, so splitting at "; " cuts only where the loop above joined.
  oldCookies = DistinctJoin(text, kOutputSeparator, true);
  return oldCookies;
}

std::string CookieName(std::string_view item) {
  std::ptrdiff_t equals = FindText(item, "=");
  // For "a=1" `equals` is 2 and the name is 1 byte long; "=1" has an empty name.
  return TrimText(equals < 1 ? item : item.substr(0, static_cast<size_t>(equals - 1)));
}

bool HasCookieNamed(const std::vector<std::string>& items, std::string_view name) {
  for (const std::string& item : items) {
    if (CookieName(item) == name) return true;
  }
  return false;
}

std::string DistinctJoin(std::string_view text, std::string_view separator, bool splitBySeparator) {
  std::vector<std::string> pieces;
  if (splitBySeparator) {
    pieces = SplitText(text, separator);
  } else {
    SplitCharacters(text, pieces);
  }
  std::vector<std::string> seen;
  std::string out;
  for (std::string& piece : pieces) {
    if (IndexOfText(seen, piece) != -1) continue;
    out += piece;
    out += separator;
    seen.push_back(std::move(piece));
  }
  // Without the size check an empty result would make the subtraction wrap around.
  if (out.size() >= separator.size()) out.resize(out.size() - separator.size());
  return out;
}

int SplitCharacters(std::string_view text, std::vector<std::string>& characters) {
  characters.clear();
  for (size_t pos = 0; pos < text.size();) {
    // The length must be at least 1, or `pos` would never advance.
    size_t length = CharLength(text, pos);
    if (length == 1 && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
      length = 2;
    }
    characters.emplace_back(text.substr(pos, length));
    pos += length;
  }
  return static_cast<int>(characters.size());
}

int IndexOfText(const std::vector<std::string>& items, std::string_view text) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == text) return static_cast<int>(i) + 1;
  }
  return -1;
}

}  // namespace veltrane
