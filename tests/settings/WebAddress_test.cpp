#include "settings/WebAddress.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/Settings.h"

namespace veltrane {
namespace {

TEST(WebAddress, OnlyHttpAndHttpsInAnyLetterCase) {
  struct Case {
    const char* name;
    const char* address;
    std::size_t schemeLength;
  };
  const Case cases[] = {
      {"http", "http://127.0.0.1:8080", 7},
      {"https", "https://item.jd.com", 8},
      {"capitals", "HTTPS://item.jd.com", 8},
      {"mixed case", "hTtP://a", 7},
      {"the scheme alone", "https://", 8},
      {"empty", "", 0},
      {"another scheme", "file:///etc/passwd", 0},
      {"a scheme that only starts alike", "httpx://a", 0},
      {"one slash", "https:/a", 0},
      {"no slashes", "http:a", 0},
      {"a space before", " http://a", 0},
      {"cut short", "http", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WebSchemeLength(c.address), c.schemeLength);
    EXPECT_EQ(IsWebAddress(c.address), c.schemeLength != 0);
  }
}

// The settings file's addresses take the scheme in any letter case, as the
// browser's check always did.
TEST(WebAddress, TheSettingsFileTakesTheSchemeInAnyLetterCase) {
  Settings s;
  std::string error;
  ASSERT_TRUE(
      LoadSettingsText("JdItemHost = \"HTTPS://item.jd.com\"\n[[push]]\n"
                       "Kind = \"webhook\"\nUrl = \"Http://example.com/hook\"\n",
                       "s.toml", s, error))
      << error;
  EXPECT_EQ(s.jdItemHost, "HTTPS://item.jd.com");
  ASSERT_EQ(s.pushChannels.size(), 1u);
  EXPECT_EQ(s.pushChannels[0].url, "Http://example.com/hook");
}

}  // namespace
}  // namespace veltrane
