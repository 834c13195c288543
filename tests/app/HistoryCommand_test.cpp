/*
 * Checks the history command from its parts up to a whole run. SinceMs and CsvField are tested
 * alone with tables of texts; the fixture then writes three observations to a history file in a
 * temporary folder, calls RunHistoryCommand with arguments built as main would pass them, and
 * reads back what it wrote to two temporary files. The exit code, the output and the error text
 * are checked together, since a failed command must leave the output empty.
 */
#include "app/HistoryCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "testing/TemporaryFolder.h"
#include "text/TimeUtilities.h"

namespace veltrane {
namespace {

// A fixed time in milliseconds, 2027-01-15 08:00 UTC, so the expected ages are plain subtractions:
// "30m" is kNow - 1,800,000.
constexpr std::int64_t kNow = 1'800'000'000'000;
constexpr std::int64_t kHourMs = 3'600'000;

TEST(HistoryCommand, SinceReadsAgesAndDates) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  // An age needs a whole number and one of the units m, h, d or w, and a date needs two-digit
  // parts and a day that exists. "99999999d" is about 8.64e15 ms, which fits 64 bits but would
  // reach far before 1970, so it is refused.
  const std::vector<Case> cases = {
      {"30m", kNow - 30 * 60'000},
      {"12h", kNow - 12 * kHourMs},
      {"7d", kNow - 7 * 24 * kHourMs},
      {"2w", kNow - 14 * 24 * kHourMs},
      {"0d", kNow},
      {"", std::nullopt},
      {"d", std::nullopt},
      {"7", std::nullopt},
      {"-7d", std::nullopt},
      {"7y", std::nullopt},
      {"1.5h", std::nullopt},
      {"99999999d", std::nullopt},
      {"2026-02-31", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"2026-1-01", std::nullopt},
      {"2026-12-0x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SinceMs(c.text, kNow), c.expected);
  }
  // A date is its local midnight.
  const std::optional<std::int64_t> day = SinceMs("2026-12-01", kNow);
  ASSERT_TRUE(day);
  // TimeToText also works in local time, so the check holds without fixing a time zone.
  EXPECT_EQ(TimeToText(DateTime(std::chrono::milliseconds(*day)), "-", ":", 3),
            "2026-12-01 00:00:00");
}

TEST(HistoryCommand, CsvFieldsAreQuotedAndNeverAFormula) {
  struct Case {
    const char* text;
    const char* field;
  };
  // Two rules meet here. A comma, quote or line break puts the field in quotes and doubles the
  // quotes inside; a start that a spreadsheet could take for a formula gets an apostrophe first. A
  // plain number such as "-1" is exempt, while "-2+3" is not. "\rx" needs both, "\tx" only the
  // apostrophe.
  const std::vector<Case> cases = {
      {"手机", "手机"},
      {"", ""},
      {"5999.00", "5999.00"},
      {"-1", "-1"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1+cmd", "'+1+cmd"},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CsvField(c.text), c.field);
  }
}

class HistoryCommandRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto store = HistoryStore::Open(path_, 36500, kNow, nullptr, error);
    ASSERT_NE(store, nullptr) << error;
    // The rows are stamped from Now() rather than kNow, because the command is given no time to
    // count from. At 3, 2 and 1 hours old, only the last falls within "--since 90m".
    const std::int64_t now = Now().time_since_epoch().count();
    store->Observe(
        {now - 3 * kHourMs, Shop::kJd, "100012043978", "not-buyable", "5999.00", "无货", "手机"});
    store->Observe(
        {now - 2 * kHourMs, Shop::kJd, "100012043978", "in-stock", "5999.00", "有货", "手机"});
    // The name starts like a formula and holds a line break and a terminal escape, for the CSV and
    // the table tests alike.
    store->Observe({now - kHourMs, Shop::kTmall, "553350127780", "in-stock", "99.00", "12",
                    "=cmd|' /C calc'!A0\n\x1b[31m伪造"});
    // The command opens the file by its path, so the rows must have reached it before Run is
    // called.
    store->Flush();
  }
  // Runs the command with `args` after "history"; the output in `out`.
  int Run(std::vector<std::string> args, std::string& out, std::string& err) {
    args.insert(args.begin(), "history");
    // A test that names its own file keeps it; otherwise the fixture's file is added at the end.
    if (std::find(args.begin(), args.end(), "--file") == args.end()) {
      args.push_back("--file");
      args.push_back(path_);
    }
    std::vector<const char*> argv;
    // The pointers refer to the strings in `args`, which must not change from here until the
    // command returns.
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> o(std::tmpfile(), &std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> e(std::tmpfile(), &std::fclose);
    const int code =
        RunHistoryCommand(static_cast<int>(argv.size()), argv.data(), o.get(), e.get());
    out = Slurp(o.get());
    err = Slurp(e.get());
    return code;
  }
  static std::string Slurp(std::FILE* f) {
    // Writing left the position at the end of the file; without the rewind nothing would be read.
    std::rewind(f);
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    return text;
  }

  // Must stand before `path_`, which is built from it: members are initialised in the order of
  // their declaration.
  testing::TemporaryFolder folder_;
  std::string path_ = (folder_.Path() / "history.sqlite3").string();
};

TEST_F(HistoryCommandRun, CsvHasAHeadingARowPerObservationAndNoFormula) {
  std::string out, err;
  ASSERT_EQ(Run({"--csv"}, out, err), 0) << err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < out.size();) {
    // A record ends at CR LF outside quotes; the hostile name holds a bare LF.
    std::size_t end = out.find("\r\n", at);
    lines.push_back(out.substr(at, end - at));
    at = end + 2;
  }
  // The heading and three observations, oldest first.
  ASSERT_EQ(lines.size(), 4u) << out;
  EXPECT_EQ(lines[0], "time,shop,item,state,price,stock,name");
  EXPECT_NE(lines[1].find(",jd,100012043978,not-buyable,5999.00,无货,手机"), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[3].find(",tmall,553350127780,in-stock,99.00,12,\"'=cmd|"), std::string::npos)
      << lines[3];
}

TEST_F(HistoryCommandRun, TheTableIsOneLineARowAndQuerysNarrowIt) {
  struct Case {
    std::vector<std::string> args;
    std::size_t rows;
  };
  const std::vector<Case> cases = {
      {{}, 3},
      {{"100012043978"}, 2},
      {{"https://item.jd.com/100012043978.html"}, 2},
      {{"--shop", "tmall"}, 1},
      {{"100012043978", "--shop", "tmall"}, 0},
      {{"--since", "90m"}, 1},
      {{"--since", "1d"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::string out, err;
    ASSERT_EQ(Run(c.args, out, err), 0) << err;
    // The table has no heading, so line breaks equal rows. The break inside the third name would
    // add one if it were printed as it is.
    EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), c.rows) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "a shop's text never drives the terminal";
  }
  std::string out, err;
  ASSERT_EQ(Run({}, out, err), 0);
  EXPECT_NE(out.find("✔ 有货"), std::string::npos) << out;
  EXPECT_NE(out.find("伪造"), std::string::npos) << "the name is shown, on its own line";
}

TEST_F(HistoryCommandRun, BadOptionsAndFilesSayWhy) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  // Code 2 stands for arguments that cannot be used, 1 for a history file that is not there.
  const std::vector<Case> cases = {
      {{"--shop", "amazon"}, 2, "--shop amazon"},
      {{"--since", "yesterday"}, 2, "--since yesterday"},
      {{"12ab"}, 2, "12ab: not an item id"},
      {{"--bogus"}, 2, "--bogus"},
      {{"--file", "/nonexistent/h.sqlite3"}, 1, "no history file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::string out, err;
    EXPECT_EQ(Run(c.args, out, err), c.code);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_TRUE(out.empty()) << out;
  }
}

}  // namespace
}  // namespace veltrane
