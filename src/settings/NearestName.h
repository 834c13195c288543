#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// The known name a misspelt one was most likely meant to be: the nearest by
// edits (a letter added, dropped, changed, or two swapped; letter case
// counts for nothing), when it is near enough to be a slip of the hand (at
// most 2 edits, 3 for names of 10 letters or more) and no other known name
// is as near. nullopt otherwise. Pure; any thread.
[[nodiscard]] std::optional<std::string> NearestName(std::string_view typed,
                                                     const std::vector<std::string_view>& known);

// " (did you mean `NAME`?)" with the nearest name, or empty text: the end
// of a message about an unknown name.
[[nodiscard]] std::string DidYouMean(std::string_view typed,
                                     const std::vector<std::string_view>& known);

}  // namespace veltrane
