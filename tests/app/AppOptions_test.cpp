/*
 * Turns short argument lists into ParsedCommandLine values through the Parse helper and checks the
 * two ways parsing can end. Either `run` is true and `options` holds what was asked for, or `run`
 * is false and `message` and `exitCode` tell the caller how to stop: 0 for --version and --help, 2
 * for a bad value. Fields of `presets` stay unset when their option is absent, so an empty list
 * that was given differs from a list that was not.
 */
#include "app/AppOptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "settings/ItemIds.h"

namespace veltrane {
namespace {

// Puts a program name in front, because ParseCommandLine takes argc and argv as main gets them.
// The list is taken by value, so the insertion leaves a caller's constant table alone. Unlike
// main's argv, this array has no null pointer after the last argument, so parsing has to stop at
// the count.
ParsedCommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "veltrane");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(AppOptions, HeadlessRunWithEveryOption) {
  auto parsed = Parse({"--headless", "--jd",         "1,2\n3",     "--tmall",    "",
                       "--region",   "新疆",         "--interval", "0",          "--threads",
                       "16",         "--no-browser", "--sound",    "--push",     "--sckey",
                       "KEY",        "--run-for",    "2.5",        "--settings", "/tmp/s.toml"});
  ASSERT_TRUE(parsed.run) << parsed.message;
  const AppOptions& o = parsed.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.settingsFile, "/tmp/s.toml");
  EXPECT_EQ(o.runForSeconds, 2.5);
  // The comma and the line break in the value both end an entry.
  EXPECT_EQ(o.presets.jdItems, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(o.presets.tmallItems, std::vector<std::string>{}) << "an empty value is an empty list";
  // Rows count from 0, so 新疆, which a user can also give as number 31, is row 30.
  EXPECT_EQ(o.presets.regionRow, 30);
  EXPECT_EQ(o.presets.intervalMs, 0);
  EXPECT_EQ(o.presets.threads, 16);
  EXPECT_EQ(o.presets.openBrowser, false);
  EXPECT_EQ(o.presets.playSound, true);
  EXPECT_EQ(o.presets.sendPush, true);
  EXPECT_EQ(o.presets.pushKey, "KEY");
}

TEST(AppOptions, AbsentOptionsKeepTheWindowDefaults) {
  auto parsed = Parse({});
  ASSERT_TRUE(parsed.run);
  const ControlValues& p = parsed.options.presets;
  EXPECT_FALSE(parsed.options.headless);
  // A list that was given is true here even when it is empty, so this checks that the option was
  // absent, not that the list has no entries.
  EXPECT_FALSE(p.jdItems || p.tmallItems || p.regionRow || p.intervalMs || p.threads ||
               p.openBrowser || p.playSound || p.sendPush || p.pushKey);
}

TEST(AppOptions, ValuesAfterAnEqualsSign) {
  auto parsed = Parse({"--jd=", "--tmall=5,6", "--sckey=a=b", "--run-for", "1"});
  ASSERT_TRUE(parsed.run) << parsed.message;
  EXPECT_EQ(parsed.options.presets.jdItems, std::vector<std::string>{});
  EXPECT_EQ(parsed.options.presets.tmallItems, (std::vector<std::string>{"5", "6"}));
  // Only the first equals sign ends the option's name; the second belongs to the key.
  EXPECT_EQ(parsed.options.presets.pushKey, "a=b");
  EXPECT_EQ(parsed.options.runForSeconds, 1.0);
}

TEST(AppOptions, PushKeyFromAFile) {
  const std::string path = ::testing::TempDir() + "veltrane-sckey.txt";
  // The stream is a temporary that closes at the end of this statement, so the text is in the file
  // before Parse opens it. Only the first line is the key, without the two spaces and the carriage
  // return at its end.
  std::ofstream(path) << "SCT0001key  \r\nsecond line\n";
  auto parsed = Parse({"--sckey-file", path.c_str()});
  ASSERT_TRUE(parsed.run) << parsed.message;
  EXPECT_EQ(parsed.options.presets.pushKey, "SCT0001key");
  EXPECT_FALSE(Parse({"--sckey-file", "/nonexistent/key"}).run);
  // The file can be read here, so what stops the run is that the key is given twice.
  EXPECT_FALSE(Parse({"--sckey", "a", "--sckey-file", path.c_str()}).run);
}

TEST(AppOptions, AlertPolicyByName) {
  EXPECT_FALSE(Parse({}).options.alertPolicy) << "the settings file decides";
  EXPECT_EQ(Parse({"--alert-policy", "once-per-restock"}).options.alertPolicy,
            AlertPolicy::kOncePerRestock);
  EXPECT_EQ(Parse({"--alert-policy=every-check"}).options.alertPolicy, AlertPolicy::kEveryCheck);
}

TEST(AppOptions, LogFormatByName) {
  EXPECT_FALSE(Parse({}).options.logFormat) << "the standard output decides";
  EXPECT_EQ(Parse({"--log-format", "json"}).options.logFormat, LogFormat::kJson);
  EXPECT_EQ(Parse({"--log-format=line"}).options.logFormat, LogFormat::kLine);
  EXPECT_EQ(Parse({"--log-format", "text"}).options.logFormat, LogFormat::kText);
}

TEST(AppOptions, RegionByRowNumber) {
  // A number is the row plus one: "1" gives row 0 and "31" gives row 30. "32" is refused in the
  // table of bad values below.
  EXPECT_EQ(Parse({"--region", "1"}).options.presets.regionRow, 0);
  EXPECT_EQ(Parse({"--region", "31"}).options.presets.regionRow, 30);
  EXPECT_EQ(Parse({"--region", "重庆"}).options.presets.regionRow, 2);
}

// Users type the names they know: the box's short one, the one in common use
// and the official one.
TEST(AppOptions, RegionByEveryNameOfAProvince) {
  // Dropping 自治区 alone is not enough for each official name: 广西壮族自治区 would leave 广西壮族, which still
  // has to lead to row 19.
  const std::vector<std::pair<const char*, int>> cases = {
      {"黑龙", 7},
      {"黑龙江", 7},
      {"黑龙江省", 7},
      {"内蒙", 10},
      {"内蒙古", 10},
      {"内蒙古自治区", 10},
      {"北京市", 0},
      {"广西壮族自治区", 19},
      {"新疆维吾尔自治区", 30},
      {"宁夏回族自治区", 29},
      {"西藏自治区", 25},
  };
  for (const auto& [name, row] : cases)
    EXPECT_EQ(Parse({"--region", name}).options.presets.regionRow, row) << name;
  EXPECT_FALSE(Parse({"--region", "黑"}).run) << "a part of a name is no name";
}

TEST(AppOptions, BadValuesGiveAClearMessageAndExitCode2) {
  struct Case {
    std::vector<const char*> args;
    const char* messagePart;
  };
  // Most messages have to repeat the option with its value, and for a list only the entry at
  // fault: "100012043978,abc" is answered with abc. An escape character comes back as a question
  // mark, so the message cannot steer a terminal.
  const std::vector<Case> cases = {
      {{"--threads", "0"}, "--threads 0"},
      {{"--threads", "many"}, "--threads many"},
      {{"--interval", "-5"}, "--interval -5"},
      {{"--interval", "1e3"}, "--interval 1e3"},
      {{"--region", "32"}, "--region 32"},
      {{"--region", "Atlantis"}, "--region Atlantis"},
      {{"--run-for", "0"}, "--run-for 0"},
      {{"--run-for", "soon"}, "--run-for soon"},
      {{"--sckey", "a\nb"}, "--sckey"},
      {{"--frobnicate"}, "frobnicate"},
      {{"--alert-policy", "often"}, "--alert-policy often"},
      {{"--jd", "100012043978,abc"}, "--jd abc: not an item id"},
      {{"--tmall", "https://item.jd.com/1.html"}, "--tmall https://item.jd.com/1.html"},
      {{"--jd", "12\x1b[31m"}, "--jd 12?[31m"},
      {{"--log-format", "xml"}, "--log-format xml: not text, line or json"},
      {{"--log-format", "js\x1bon"}, "--log-format js?on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messagePart);
    auto parsed = Parse(c.args);
    EXPECT_FALSE(parsed.run);
    EXPECT_EQ(parsed.exitCode, 2);
    EXPECT_NE(parsed.message.find(c.messagePart), std::string::npos) << parsed.message;
    EXPECT_EQ(parsed.message.find('\n'), std::string::npos) << "one line";
  }
}

// The lists keep the entries as written, as a list box shows them; a run
// reads a pasted link as its item's id.
TEST(AppOptions, PastedItemLinksAndOptionsAreTakenAsWritten) {
  // Entries are split at the comma but not at the space, so "<=5999" stays with its link and "@上海"
  // with its id.
  const auto parsed = Parse({"--jd", "https://item.jd.com/100012043978.html <=5999,5089253 @上海",
                             "--tmall", "https://detail.tmall.com/item.htm?spm=a&id=553350127780"});
  ASSERT_TRUE(parsed.run) << parsed.message;
  const std::vector<std::string> jd = {"https://item.jd.com/100012043978.html <=5999",
                                       "5089253 @上海"};
  EXPECT_EQ(parsed.options.presets.jdItems, jd);
  std::string box;
  for (const std::string& entry : jd) box += entry + "\n";
  // Joining the entries with line breaks gives the text of a list box; reading that back drops the
  // price and the region and leaves the bare ids.
  EXPECT_EQ(ReadItemList(box, Shop::kJd).Ids(),
            (std::vector<std::string>{"100012043978", "5089253"}));
  EXPECT_EQ(parsed.options.presets.tmallItems,
            std::vector<std::string>{"https://detail.tmall.com/item.htm?spm=a&id=553350127780"});
  const auto badOption = Parse({"--jd", "1 <=cheap"});
  EXPECT_EQ(badOption.exitCode, 2);
  EXPECT_NE(badOption.message.find("--jd 1 <=cheap: <= takes a price"), std::string::npos)
      << badOption.message;
}

TEST(AppOptions, VersionIsPrintedAndEndsWell) {
  auto parsed = Parse({"--version"});
  EXPECT_FALSE(parsed.run);
  // `run` is false here as for an error, so only the exit code tells the two apart.
  EXPECT_EQ(parsed.exitCode, 0);
  EXPECT_EQ(parsed.message, std::string("veltrane ") + VELTRANE_VERSION);
}

TEST(AppOptions, HelpListsTheOptions) {
  auto parsed = Parse({"--help"});
  EXPECT_FALSE(parsed.run);
  EXPECT_EQ(parsed.exitCode, 0);
  for (const char* option :
       {"--headless", "--demo", "--jd", "--region", "--run-for", "--log-format"})
    EXPECT_NE(parsed.message.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace veltrane
