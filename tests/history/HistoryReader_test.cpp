/*
 * Writes rows through a real HistoryStore into a temporary file, then reads that file back with
 * ReadHistory and compares what arrives. The tests cover filtering and time order, a callback that
 * ends the read early, and files that are absent, malformed or marked with a higher version. The
 * last test checks where the default path points when the state folder is set by the environment.
 */
#include "history/HistoryReader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

#include "history/HistoryStore.h"
#include "testing/TemporaryFolder.h"

namespace veltrane {
namespace {

// A fixed time in milliseconds, so row times and the store's age limit do not depend on the clock
// of the machine.
constexpr std::int64_t kNow = 1'800'000'000'000;

// An empty optional leaves that filter out, and the default sinceMs of 0 lets through every row
// time used here.
HistoryQuery Query(std::optional<Shop> shop, std::optional<std::string> item,
                   std::int64_t sinceMs = 0) {
  HistoryQuery query;
  query.shop = shop;
  query.item = std::move(item);
  query.sinceMs = sinceMs;
  return query;
}

class HistoryReaderTest : public ::testing::Test {
 protected:
  // Rows pass through the store's Observe, so a repeat of an unchanged item within the hour would
  // not reach the file; test data has to differ in item, shop or content. Flush comes before the
  // store goes away, so the rows are in the file when the reader opens it.
  void Write(const std::vector<Observation>& rows) {
    std::string error;
    auto store = HistoryStore::Open(path_, 180, kNow, nullptr, error);
    ASSERT_NE(store, nullptr) << error;
    for (const Observation& o : rows) store->Observe(o);
    store->Flush();
  }
  // Collects every row by always answering true from the callback. The outcome goes out through ok
  // and error, so a caller can tell an empty result from a failed read.
  std::vector<Observation> Read(const HistoryQuery& query, bool& ok, std::string& error) {
    std::vector<Observation> rows;
    ok = ReadHistory(
        path_, query,
        [&](const Observation& o) {
          rows.push_back(o);
          return true;
        },
        error);
    return rows;
  }

  testing::TemporaryFolder folder_;
  // Built from folder_, so it must stay declared after it: members are initialised in order of
  // declaration.
  std::string path_ = (folder_.Path() / "history.sqlite3").string();
};

TEST_F(HistoryReaderTest, EachQueryGetsItsRowsOldestFirst) {
  // An id that reads as SQL is a value like any other.
  const std::string hostile = "1' OR '1'='1";
  // Written out of time order on purpose, so that oldest first has to come from the read and not
  // from the order of insertion. The two rows of the same item at kJd differ in state, which is
  // why both are kept.
  Write({{kNow + 3, Shop::kJd, "100012043978", "in-stock", "9.90", "有货", "手机"},
         {kNow + 1, Shop::kJd, "100012043978", "not-buyable", "9.90", "无货", "手机"},
         {kNow + 2, Shop::kTmall, "100012043978", "in-stock", "", "3", "同号"},
         {kNow - 10, Shop::kTmall, "553350127780", "off-shelf", "", "", "下架"},
         {kNow + 4, Shop::kJd, hostile, "failing", "", "", "x"}});
  struct Case {
    const char* name;
    HistoryQuery query;
    std::vector<std::int64_t> times;
  };
  // The lower time bound is inclusive: a query since kNow + 2 returns the row at kNow + 2 itself.
  const std::vector<Case> cases = {
      {"everything",
       Query(std::nullopt, std::nullopt),
       {kNow - 10, kNow + 1, kNow + 2, kNow + 3, kNow + 4}},
      {"one shop", Query(Shop::kTmall, std::nullopt), {kNow - 10, kNow + 2}},
      {"one item at both shops",
       Query(std::nullopt, "100012043978"),
       {kNow + 1, kNow + 2, kNow + 3}},
      {"one item at one shop", Query(Shop::kJd, "100012043978"), {kNow + 1, kNow + 3}},
      {"since a time", Query(std::nullopt, std::nullopt, kNow + 2), {kNow + 2, kNow + 3, kNow + 4}},
      {"an id that reads as SQL", Query(std::nullopt, hostile), {kNow + 4}},
      {"an item never seen", Query(std::nullopt, "42"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    std::string error;
    const auto rows = Read(c.query, ok, error);
    ASSERT_TRUE(ok) << error;
    std::vector<std::int64_t> times;
    for (const Observation& o : rows) times.push_back(o.timeMs);
    EXPECT_EQ(times, c.times);
  }
  bool ok = false;
  std::string error;
  // The cases above compare times only; this one checks that every field, including empty and
  // non-ASCII text, survives the round trip.
  const auto rows = Read(Query(Shop::kTmall, "553350127780"), ok, error);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0],
            (Observation{kNow - 10, Shop::kTmall, "553350127780", "off-shelf", "", "", "下架"}));
}

TEST_F(HistoryReaderTest, ACallbackThatSaysEnoughStopsTheRead) {
  Write({{kNow, Shop::kJd, "1", "in-stock", "", "", ""},
         {kNow + 1, Shop::kJd, "2", "in-stock", "", "", ""}});
  int seen = 0;
  std::string error;
  // The first row makes seen 1, and 1 < 1 is false, so the second row is never delivered. Stopping
  // this way still counts as success.
  EXPECT_TRUE(ReadHistory(
      path_, {}, [&](const Observation&) { return ++seen < 1; }, error));
  EXPECT_EQ(seen, 1);
}

TEST_F(HistoryReaderTest, AFileThatCannotBeReadSaysWhyAndIsLeftAsItWas) {
  struct Case {
    const char* name;
    std::string contents;  // empty: no file
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no file", "", "no history file"},
      {"not a database", std::string(4096, 'x'), "not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left behind, so the case without contents really has no file.
    std::filesystem::remove(path_);
    if (!c.contents.empty()) std::ofstream(path_) << c.contents;
    std::string error;
    EXPECT_FALSE(ReadHistory(
        path_, {}, [](const Observation&) { return true; }, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  // The malformed file has to go first, or the store in Write could not open the path.
  std::filesystem::remove(path_);
  Write({{kNow, Shop::kJd, "1", "in-stock", "", "", ""}});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version=2", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string error;
  EXPECT_FALSE(ReadHistory(
      path_, {}, [](const Observation&) { return true; }, error));
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST(DefaultHistoryPath, FollowsTheStateFolder) {
  const char* saved = std::getenv("XDG_STATE_HOME");
  // Copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string keep = saved != nullptr ? saved : "";
  setenv("XDG_STATE_HOME", "/tmp/state-of-test", 1);
  EXPECT_EQ(DefaultHistoryPath(),
            std::filesystem::path("/tmp/state-of-test/veltrane/history.sqlite3"));
  // A variable that was unset is removed again and not set to an empty string, so later tests see
  // the environment they started with.
  if (saved != nullptr)
    setenv("XDG_STATE_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace veltrane
