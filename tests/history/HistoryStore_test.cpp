/*
 * Tests the filter that decides which observations are worth a row, and the store that writes them
 * to a SQLite file or keeps them in memory. Observations go in through Observe, Flush makes the
 * test wait until they are dealt with, and Rows reads them back. Failures while opening come back
 * as a null store with an error text, while later ones arrive through the callback that the
 * fixture collects. Other tests cover age limits, two stores on one file and a file locked by
 * another connection.
 */
#include "history/HistoryStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "history/ObservationFilter.h"
#include "testing/TemporaryFolder.h"

namespace veltrane {
namespace {

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kNow = 1'800'000'000'000;

// The defaults describe one item at one shop, so a call spells out only the fields its test
// varies.
Observation Seen(std::int64_t timeMs, const char* state, const char* price = "9.90",
                 const char* stock = "无货", const char* item = "100012043978",
                 Shop shop = Shop::kJd) {
  return {timeMs, shop, item, state, price, stock, "手机"};
}

// Each step is one observation and whether the history keeps it.
TEST(ObservationFilter, KeepsChangesAndOneRowAnHourWhileNothingChanges) {
  struct Step {
    const char* name;
    Observation observation;
    bool kept;
  };
  // The order matters, as each step is judged against the last row kept for its shop and item. The
  // hour runs from that kept row, not from the last observation: after the row at kNow + 240'000,
  // one at kHour - 1 later is dropped, and one a single millisecond after that is kept. The final
  // step repeats the same content 3'840'000 ms earlier than the last kept row, and is kept because
  // time went backwards.
  const std::vector<Step> steps = {
      {"the first of an item", Seen(kNow, "not-buyable"), true},
      {"the same a minute later", Seen(kNow + 60'000, "not-buyable"), false},
      {"the state changes", Seen(kNow + 120'000, "in-stock", "9.90", "有货"), true},
      {"the price changes", Seen(kNow + 180'000, "in-stock", "8.90", "有货"), true},
      {"the stock text changes", Seen(kNow + 240'000, "in-stock", "8.90", "仅剩 2 件"), true},
      {"nothing changes, just under the hour",
       Seen(kNow + 240'000 + kHour - 1, "in-stock", "8.90", "仅剩 2 件"), false},
      {"the hour is full", Seen(kNow + 240'000 + kHour, "in-stock", "8.90", "仅剩 2 件"), true},
      {"another item is apart", Seen(kNow, "in-stock", "1", "1", "553350127780", Shop::kTmall),
       true},
      {"the same id at the other shop is apart",
       Seen(kNow, "in-stock", "8.90", "仅剩 2 件", "100012043978", Shop::kTmall), true},
      {"a clock set back keeps the row", Seen(kNow, "in-stock", "8.90", "仅剩 2 件"), true},
  };
  ObservationFilter filter;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(filter.Keep(step.observation), step.kept);
  }
}

class HistoryStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<HistoryStore> Open(std::int64_t nowMs = kNow, int keepDays = 180) {
    std::string error;
    // The callback locks because a report may come from a different thread than the one calling
    // Errors. It captures the fixture, which outlives the stores since they are locals of the test
    // bodies.
    auto store = HistoryStore::Open(
        path_, keepDays, nowMs,
        [this](const std::string& why) {
          std::lock_guard lock(mutex_);
          errors_.push_back(why);
        },
        error);
    EXPECT_NE(store, nullptr) << error;
    return store;
  }
  std::vector<std::string> Errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

  testing::TemporaryFolder folder_;
  std::string path_ = (folder_.Path() / "history.sqlite3").string();
  std::mutex mutex_;
  std::vector<std::string> errors_;
};

TEST_F(HistoryStoreTest, KeepsChangesReadsThemBackAndDropsOldRows) {
  {
    // The inner scope ends this store before the file is opened again below.
    auto store = Open();
    // Already past the 180 days when written, yet still readable from this store: age is applied
    // when a store is opened, not when a row is added.
    store->Observe(Seen(kNow - 200 * kDay, "not-buyable"));
    store->Observe(Seen(kNow, "not-buyable"));
    store->Observe(Seen(kNow + 1000, "not-buyable"));  // nothing new: not kept
    store->Observe(Seen(kNow + 2000, "in-stock", "9.90", "有货"));
    store->Observe(Seen(kNow, "in-stock", "45.90", "12", "553350127780", Shop::kTmall));
    store->Flush();
    const auto jd = store->Rows(Shop::kJd, "100012043978", 0);
    ASSERT_EQ(jd.size(), 3u);
    EXPECT_EQ(jd[1], Seen(kNow, "not-buyable"));
    EXPECT_EQ(jd[2].state, "in-stock");
    // With no shop and an empty item the query spans all items. The bound is inclusive, so it
    // finds the rows at kNow and kNow + 2000 of one item and the one at kNow of the other.
    EXPECT_EQ(store->Rows(std::nullopt, "", kNow).size(), 3u) << "every item since now";
    EXPECT_EQ(store->Rows(Shop::kTmall, "553350127780", 0).size(), 1u);
  }
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "what a user watches is private";
  // Opened again: the row written from 200 days ago is past the 180 kept.
  auto store = Open();
  EXPECT_EQ(store->Rows(Shop::kJd, "100012043978", 0).size(), 2u);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(HistoryStoreTest, AHistoryInMemoryIsGoneWithItsStore) {
  // With the path cleared, Open gives a store that has no file behind it.
  path_.clear();
  {
    auto store = Open();
    store->Observe(Seen(kNow, "in-stock"));
    store->Flush();
    EXPECT_EQ(store->Rows(std::nullopt, "", 0).size(), 1u);
  }
  auto again = Open();
  EXPECT_TRUE(again->Rows(std::nullopt, "", 0).empty()) << "two stores never share one";
  // Read while it is written, as a chart reads it during a run.
  again->Observe(Seen(kNow, "not-buyable"));
  again->Flush();
  EXPECT_EQ(again->Rows(Shop::kJd, "100012043978", 0).size(), 1u);
  again->Observe(Seen(kNow + 1000, "in-stock"));
  again->Flush();
  EXPECT_EQ(again->Rows(Shop::kJd, "100012043978", 0).size(), 2u);
}

// Two programs write the same file at once: both take turns, none loses a
// row.
TEST_F(HistoryStoreTest, TwoWritersLoseNothing) {
  // Each store has its own connection to the one file, and each thread uses its own store and
  // item, so the only thing they contend for is the file.
  auto first = Open();
  auto second = Open();
  constexpr int kEach = 2000;
  // All 2000 observations are alike and span 2 seconds, far under an hour, so one row remains.
  std::thread a([&] {
    for (int i = 0; i < kEach; ++i) first->Observe(Seen(kNow + i, "in-stock", "1", "1", "a"));
  });
  // The stock text is the loop counter, so each observation is a change and all 2000 must be kept.
  std::thread b([&] {
    for (int i = 0; i < kEach; ++i)
      second->Observe(Seen(kNow + i, "in-stock", "1", std::to_string(i).c_str(), "b"));
  });
  a.join();
  b.join();
  // Both stores are flushed before counting, because the rows of b are read through first although
  // second wrote them.
  first->Flush();
  second->Flush();
  EXPECT_EQ(first->Rows(Shop::kJd, "a", 0).size(), 1u) << "a changed nothing after its first";
  EXPECT_EQ(first->Rows(Shop::kJd, "b", 0).size(), static_cast<std::size_t>(kEach));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(HistoryStoreTest, AFileThatCannotServeGivesNoStoreAndSaysWhy) {
  struct Case {
    const char* name;
    std::string path;
    std::string contents;  // written first when not empty
  };
  const std::string damaged = (folder_.Path() / "damaged.sqlite3").string();
  const std::vector<Case> cases = {
      {"a damaged file", damaged, std::string(4096, 'x')},
      {"a folder that does not exist", (folder_.Path() / "none" / "h.sqlite3").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.contents.empty()) std::ofstream(c.path) << c.contents;
    std::string error;
    // No error callback is given here: a failed open reports through the error argument.
    EXPECT_EQ(HistoryStore::Open(c.path, 180, kNow, nullptr, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  // A file of a newer program is left alone.
  { auto store = Open(); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  // Opening the store above made a valid file, so the raised version is what gets it refused.
  sqlite3_exec(db, "PRAGMA user_version=2", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string error;
  EXPECT_EQ(HistoryStore::Open(path_, 180, kNow, nullptr, error), nullptr);
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

// Another program holds the file's write lock for longer than the busy
// time-out: the store says so once and keeps nothing more; Observe never
// waits for it.
TEST_F(HistoryStoreTest, ALockedFileTurnsTheHistoryOffWithOneMessage) {
  auto store = Open();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // The lock is taken after the store is open, so the failure falls on the write and not on Open.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto before = std::chrono::steady_clock::now();
  store->Observe(Seen(kNow, "in-stock"));
  // The clock covers Observe alone. The wait for the lock is left to Flush, which has no limit
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500))
      << "a check never waits on the disk";
  store->Flush();
  EXPECT_TRUE(store->Failed());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("locked"), std::string::npos) << Errors()[0];
  // A changed state, which the filter would keep, so the silence comes from the store being off.
  // The other connection still holds its lock at this point.
  store->Observe(Seen(kNow + 1, "not-buyable"));
  store->Flush();
  EXPECT_EQ(Errors().size(), 1u) << "said once";
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

}  // namespace
}  // namespace veltrane
