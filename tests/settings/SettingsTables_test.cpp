// The settings file's push channels, alert policy and [watch] table: what a
// good file gives, and that every bad one stops the start with the file and
// line named.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "settings/Settings.h"

namespace veltrane {
namespace {

class SettingsTables : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    std::ofstream(path_) << text;
    return path_.string();
  }
  ~SettingsTables() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("veltrane-tables-" + std::to_string(::getpid()));
  std::filesystem::path path_ = (std::filesystem::create_directories(dir_), dir_ / "settings.toml");
};

TEST_F(SettingsTables, AGoodFileGivesChannelsPolicyAndWatch) {
  Settings s;
  std::string error;
  ASSERT_TRUE(LoadSettingsFile(Write(R"(AlertPolicy = "once-per-restock"
AlertRemindMinutes = 30

[watch]
JdItems = ["100012043978", "100008348542"]
TmallItems = "609358487372, 12"
Region = "上海"
IntervalMs = 2000
Threads = 4
OpenBrowser = false
PlaySound = true
SendPush = true

[[push]]
Kind = "dingtalk"
Url = "https://oapi.dingtalk.com/robot/send?access_token=abc"
Secret = "SEC123"

[[push]]
Kind = "telegram"
Token = "123:XYZ"
ChatId = "-1001"

[[push]]
Kind = "ntfy"
Url = "https://ntfy.sh/veltrane"
)"),
                               s, error))
      << error;
  EXPECT_EQ(s.alertPolicy, AlertPolicy::kOncePerRestock);
  EXPECT_EQ(s.alertRemindMinutes, 30);
  ASSERT_TRUE(s.watch.jdItems && s.watch.tmallItems);
  EXPECT_EQ(*s.watch.jdItems, (std::vector<std::string>{"100012043978", "100008348542"}));
  EXPECT_EQ(*s.watch.tmallItems, (std::vector<std::string>{"609358487372", "12"}));
  EXPECT_EQ(s.watch.regionRow, 1);
  EXPECT_EQ(s.watch.intervalMs, 2000);
  EXPECT_EQ(s.watch.threads, 4);
  EXPECT_EQ(s.watch.openBrowser, false);
  EXPECT_EQ(s.watch.playSound, true);
  EXPECT_EQ(s.watch.sendPush, true);
  EXPECT_FALSE(s.watch.pushKey) << "the key never comes from the settings file";
  ASSERT_EQ(s.pushChannels.size(), 3u);
  EXPECT_EQ(s.pushChannels[0].kind, PushChannel::Kind::kDingTalk);
  EXPECT_EQ(s.pushChannels[0].secret, "SEC123");
  EXPECT_EQ(s.pushChannels[1].kind, PushChannel::Kind::kTelegram);
  EXPECT_EQ(s.pushChannels[1].url, "https://api.telegram.org") << "the Bot API's own host";
  EXPECT_EQ(s.pushChannels[1].token, "123:XYZ");
  EXPECT_EQ(s.pushChannels[1].chatId, "-1001");
  EXPECT_EQ(s.pushChannels[2].kind, PushChannel::Kind::kNtfy);
  EXPECT_TRUE(s.pushChannels[2].token.empty());
}

TEST_F(SettingsTables, PacingAndHistoryAreRead) {
  Settings s;
  std::string error;
  ASSERT_TRUE(LoadSettingsFile(Write(R"(History = false
HistoryDays = 30
ItemPageRefreshSeconds = 0

[pacing]
PauseJitterPercent = 20

[pacing.jd]
MaxRequestsPerSecond = 2.5
Proxies = ["http://user:pa%40ss@127.0.0.1:3128", "socks5h://10.0.0.1:1080/"]

[pacing.tmall]
MaxRequestsPerSecond = 1
)"),
                               s, error))
      << error;
  EXPECT_FALSE(s.history);
  EXPECT_EQ(s.historyDays, 30);
  EXPECT_EQ(s.itemPageRefreshSeconds, 0);
  EXPECT_EQ(s.pacing.pauseJitterPercent, 20);
  EXPECT_DOUBLE_EQ(s.pacing.jd.maxRequestsPerSecond, 2.5);
  EXPECT_EQ(s.pacing.jd.proxies, (std::vector<std::string>{"http://user:pa%40ss@127.0.0.1:3128",
                                                           "socks5h://10.0.0.1:1080/"}));
  EXPECT_DOUBLE_EQ(s.pacing.tmall.maxRequestsPerSecond, 1);
  EXPECT_TRUE(s.pacing.tmall.proxies.empty());
}

// A proxy is refused by its place in the list, never quoted: it may carry a
// password.
TEST_F(SettingsTables, ABadProxyIsRefusedWithoutItsLogin) {
  for (const char* proxy : {"ftp://u:secretword@h:21", "http://u:secretword@", "secretword:80",
                            "http://u:secretword@h:80/path", "http://h:80\\r\\nX: secretword",
                            "http://u:secretword@:8080", "socks4://u:secretword@h:1080"}) {
    SCOPED_TRACE(proxy);
    Settings s;
    std::string error;
    EXPECT_FALSE(LoadSettingsFile(
        Write(std::string("[pacing.jd]\nProxies = [\"http://ok:1\", \"") + proxy + "\"]\n"), s,
        error));
    EXPECT_NE(error.find("line 2: proxy 2 of Proxies must be"), std::string::npos) << error;
    EXPECT_EQ(error.find("secretword"), std::string::npos) << error;
  }
}

TEST_F(SettingsTables, WithoutThemTodaysBehaviourHolds) {
  Settings s;
  std::string error;
  ASSERT_TRUE(LoadSettingsFile(Write("JdItemHost = \"http://127.0.0.1\"\n"), s, error)) << error;
  EXPECT_EQ(s.alertPolicy, AlertPolicy::kEveryCheck);
  EXPECT_EQ(s.alertRemindMinutes, 0);
  EXPECT_TRUE(s.pushChannels.empty());
  EXPECT_FALSE(s.watch.jdItems || s.watch.threads || s.watch.sendPush);
}

TEST_F(SettingsTables, BadInputNamesFileAndLine) {
  struct Case {
    const char* name;
    const char* text;
    const char* errorPart;
  };
  const std::vector<Case> cases = {
      {"unknown policy", "\nAlertPolicy = \"sometimes\"\n", "line 2: AlertPolicy must be"},
      {"negative reminder", "AlertRemindMinutes = -1\n", "line 1: AlertRemindMinutes"},
      {"unknown channel kind", "[[push]]\nKind = \"pager\"\nUrl = \"https://a\"\n",
       "line 2: unknown push channel kind \"pager\""},
      {"channel without kind", "[[push]]\nUrl = \"https://a\"\n", "line 1: a [[push]] table needs"},
      {"missing url", "[[push]]\nKind = \"bark\"\n", "line 1: a bark channel needs Url"},
      {"address not http", "[[push]]\nKind = \"webhook\"\nUrl = \"file:///etc/passwd\"\n",
       "line 3: Url must start with http:// or https://"},
      {"telegram without token", "[[push]]\nKind = \"telegram\"\nChatId = \"1\"\n",
       "line 1: a telegram channel needs Token and ChatId"},
      {"secret on a channel that signs nothing",
       "[[push]]\nKind = \"bark\"\nUrl = \"https://a\"\nSecret = \"x\"\n",
       "line 4: a bark channel takes no Secret"},
      {"misspelt channel key", "[[push]]\nKind = \"ntfy\"\nURL = \"https://a\"\n",
       "line 3: unknown key \"URL\" in a [[push]] table (did you mean `Url`?)"},
      {"line break in a token",
       "[[push]]\nKind = \"ntfy\"\nUrl = \"https://a\"\nToken = \"a\\r\\nX: y\"\n",
       "line 4: Token must be one line"},
      {"push as one table", "[push]\nKind = \"ntfy\"\n", "push channels are [[push]] tables"},
      {"unknown watch key", "[watch]\nJdItems = [\"1\"]\nSckey = \"SCT\"\n",
       "line 3: unknown key \"Sckey\" in [watch] (the push key is given with --sckey-file)"},
      {"misspelt watch key", "[watch]\nIntervalMs = 900\nTheads = 2\n",
       "line 3: unknown key \"Theads\" in [watch] (did you mean `Threads`?)"},
      {"misspelt channel kind", "[[push]]\nKind = \"telegarm\"\n",
       "unknown push channel kind \"telegarm\" (did you mean `telegram`?)"},
      {"history not a flag", "History = \"no\"\n", "line 1: History must be true or false"},
      {"history days 0", "HistoryDays = 0\n", "line 1: HistoryDays"},
      {"refresh below 0", "ItemPageRefreshSeconds = -1\n", "line 1: ItemPageRefreshSeconds"},
      {"pacing rate below 0", "[pacing.jd]\nMaxRequestsPerSecond = -1\n",
       "line 2: MaxRequestsPerSecond must be a number from 0"},
      {"pacing rate not a number", "[pacing.tmall]\nMaxRequestsPerSecond = nan\n",
       "line 2: MaxRequestsPerSecond"},
      {"pacing shop unknown", "[pacing.taobao]\nMaxRequestsPerSecond = 1\n",
       "unknown key \"taobao\" in [pacing]"},
      {"pacing key misspelt", "[pacing.jd]\nMaxRequestPerSecond = 1\n",
       "(did you mean `MaxRequestsPerSecond`?)"},
      {"jitter over 100", "[pacing]\nPauseJitterPercent = 101\n", "line 2: PauseJitterPercent"},
      {"proxies not a list", "[pacing.jd]\nProxies = \"http://h:1\"\n",
       "line 2: Proxies must be a list"},
      {"watch region unknown", "[watch]\nRegion = \"火星\"\n", "line 2: Region"},
      {"watch region row 32", "[watch]\nRegion = 32\n", "line 2: Region"},
      {"watch threads 0", "[watch]\nThreads = 0\n", "line 2: Threads"},
      {"watch pause as text", "[watch]\nIntervalMs = \"1000\"\n", "line 2: IntervalMs"},
      {"watch ids not texts", "[watch]\nJdItems = [true]\n", "line 2: JdItems"},
      {"watch switch as text", "[watch]\nSendPush = \"yes\"\n", "line 2: SendPush"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    std::string error;
    EXPECT_FALSE(LoadSettingsFile(Write(c.text), s, error));
    EXPECT_NE(error.find(path_.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_TRUE(s.pushChannels.empty()) << "a failed load changes nothing";
  }
}

}  // namespace
}  // namespace veltrane
