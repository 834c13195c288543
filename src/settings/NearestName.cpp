/*
 * Suggests a known name for a mistyped one. NearestName measures each candidate of similar length
 * with Distance and keeps the single closest; DidYouMean wraps it for a message.
 */
#include "settings/NearestName.h"

#include <algorithm>
#include <cctype>

namespace veltrane {
namespace {

// Edits from one to the other, a swap of neighbours counting as one.
std::size_t Distance(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  };
  // d[i][j] is the distance between the first i characters of `a` and the first j of `b`; row and
  // column 0 are pure insertions or deletions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = same(a[i - 1], b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // "ab" against "ba" costs d[0][0] + 1 = 1 here, not the 2 of two changes.
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> NearestName(std::string_view typed,
                                       const std::vector<std::string_view>& known) {
  const std::size_t most = typed.size() >= 10 ? 3 : 2;
  std::optional<std::string_view> best;
  // One beyond the limit, so a name farther away never becomes `best`.
  std::size_t bestDistance = most + 1;
  bool tie = false;
  for (const std::string_view name : known) {
    // Names far apart in length are never near: no table is filled for them.
    const std::size_t gap =
        name.size() > typed.size() ? name.size() - typed.size() : typed.size() - name.size();
    if (gap > most) continue;
    const std::size_t distance = Distance(typed, name);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
      tie = false;
    } else if (distance == bestDistance) {
      // A name listed twice ties with itself and gives no suggestion. A strictly nearer name later
      // clears the tie.
      tie = true;
    }
  }
  if (!best || tie) return std::nullopt;
  return std::string(*best);
}

std::string DidYouMean(std::string_view typed, const std::vector<std::string_view>& known) {
  const std::optional<std::string> nearest = NearestName(typed, known);
  return nearest ? " (did you mean `" + *nearest + "`?)" : std::string();
}

}  // namespace veltrane
