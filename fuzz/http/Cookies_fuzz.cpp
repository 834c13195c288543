// libFuzzer target: the cookie work of WebRequest on fuzzed texts: the
// Set-Cookie extraction from response headers, then MergeCookies of those
// and of a second cookie text into a cookie jar, as WebRequest merges them.
// Input: jar, new cookies and header text, split by the part separator
// (common/InputParts.h).
//
// Checks the merge's promises: the jar ends equal to the result, the new
// text loses every space, and the result holds no "=deleted" item and no
// item twice.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/InputParts.h"
#include "http/CookieMerge.h"
#include "http/WebRequest.h"
#include "text/TextHelpers.h"

namespace {

using namespace veltrane;

bool HasSpace(const std::string& text) {
  std::vector<std::string> characters;
  SplitCharacters(text, characters);
  for (const std::string& c : characters) {
    if (c == " " || c == "\xA1\xA1") return true;
  }
  return false;
}

void CheckMerge(std::string jar, std::string fresh) {
  const std::string result = MergeCookies(jar, fresh);
  if (jar != result) __builtin_trap();
  if (HasSpace(fresh)) __builtin_trap();
  std::vector<std::string> seen;
  for (const std::string& item : SplitText(result, "; ")) {
    if (item.ends_with("=deleted")) __builtin_trap();
    if (IndexOfText(seen, item) != -1) __builtin_trap();
    seen.push_back(item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitParts(fuzz::AsText(data, size), 3);
  const std::string fromHeaders = ResponseCookiesFromHeaders(parts[2]);
  CheckMerge(parts[0], fromHeaders);
  CheckMerge(parts[0], parts[1]);

  // The character split underneath DistinctJoin loses no byte.
  std::vector<std::string> characters;
  const int count = SplitCharacters(parts[1], characters);
  std::string joined;
  for (const std::string& c : characters) joined += c;
  if (count != static_cast<int>(characters.size()) || joined != parts[1]) __builtin_trap();
  (void)DistinctJoin(parts[1], ";", true);
  (void)DistinctJoin(parts[1], "", false);
  return 0;
}
