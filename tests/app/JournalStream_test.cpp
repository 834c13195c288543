/*
 * Checks IsJournalStream against a real pipe: the text must be exactly the device and inode
 * numbers of the descriptor, joined by a colon.
 */
#include "platform/headless/JournalStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace veltrane {
namespace {

TEST(JournalStream, OnlyTheStreamTheVariableNamesIsTheJournal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  struct stat status {};
  ASSERT_EQ(fstat(fds[1], &status), 0);
  // Both numbers come from the pipe itself, so the matching row holds on any machine, and the
  // other rows each spoil one thing about it.
  const std::string device = std::to_string(status.st_dev);
  const std::string inode = std::to_string(status.st_ino);
  struct Case {
    const char* what;
    std::optional<std::string> value;
    bool journal;
  };
  const std::vector<Case> cases = {
      {"device and inode match", device + ":" + inode, true},
      {"not set", std::nullopt, false},
      {"another inode", device + ":" + std::to_string(status.st_ino + 1), false},
      {"another device", std::to_string(status.st_dev + 1) + ":" + inode, false},
      {"empty", "", false},
      {"no colon", device + inode, false},
      {"no inode", device + ":", false},
      {"trailing text", device + ":" + inode + "x", false},
      {"signed", "-" + device + ":" + inode, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsJournalStream(c.value ? c.value->c_str() : nullptr, fds[1]), c.journal) << c.what;
  }
  // The text is still the matching one and the pipe is still open, so only the descriptor can make
  // the answer false.
  EXPECT_FALSE(IsJournalStream((device + ":" + inode).c_str(), -1)) << "a closed descriptor";
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace veltrane
