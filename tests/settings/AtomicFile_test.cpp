// The all-or-nothing replacement of one file: what a good write leaves, and
// that every failing one leaves the target as it was and nothing beside it.

#include "settings/AtomicFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "testing/FileText.h"
#include "testing/TemporaryFolder.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;
using testing::FolderEntries;
using testing::ReadAll;
using testing::WriteAll;

// Masking with 07777 drops the file type bits, so a private file compares equal to plain 0600. A
// path that cannot be read gives 0, which equals neither 0600 nor 0700, so a missing file or
// folder fails the check.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The order of the members matters: `folder` is initialised from `temporary`, which must therefore
// be declared first.
class AtomicFileTest : public ::testing::Test {
 protected:
  testing::TemporaryFolder temporary;
  fs::path folder = temporary.Path();
};

TEST_F(AtomicFileTest, AGoodWriteLeavesOnlyThePrivateFile) {
  struct Case {
    const char* name;
    fs::path target;
    std::function<void()> prepare;
    // Folders that Replace itself has to make, each expected with mode 0700. Empty where `prepare`
    // has already made the parent.
    std::vector<fs::path> madeFolders;
  };
  const Case cases[] = {
      {"a new file",
       folder / "new" / "window.toml",
       [&] { fs::create_directory(folder / "new"); },
       {}},
      {"a file replaced, readable by others before",
       folder / "old" / "window.toml",
       [&] {
         fs::create_directory(folder / "old");
         // The longer old text matters: new text written over it in place, without cutting the
         // file, would leave a tail that the comparison shows.
         WriteAll(folder / "old" / "window.toml", "old text that is longer than the new one");
         // With 0644 beforehand, the 0600 expected later cannot come from the old file's mode.
         fs::permissions(folder / "old" / "window.toml", fs::perms(0644));
       },
       {}},
      {"folders made on the way",
       folder / "state" / "veltrane" / "window.toml",
       [] {},
       {folder / "state", folder / "state" / "veltrane"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    std::string reason;
    ASSERT_TRUE(AtomicFile(c.target.string()).Replace("new\ntext\n", reason)) << reason;
    EXPECT_EQ(ReadAll(c.target), "new\ntext\n");
    EXPECT_EQ(ModeOf(c.target), 0600u);
    for (const fs::path& made : c.madeFolders) EXPECT_EQ(ModeOf(made), 0700u) << made;
    EXPECT_EQ(FolderEntries(c.target.parent_path()),
              std::vector<std::string>{c.target.filename().string()})
        << "no temporary file is left beside it";
  }
}

// Each failure is told in one line, and the old file and the folder stay as
// they were. The file size limit makes the write itself fail, whoever runs
// the test (root ignores folder permissions); it runs in a child, which
// ignores SIGXFSZ as the contract asks.
TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNothingElse) {
  struct Case {
    const char* name;
    fs::path target;
    std::function<void()> prepare;
    bool limitFileSize;
    // The reason must begin with this text, not merely contain it.
    const char* reasonPart;
  };
  const fs::path kept = folder / "kept" / "window.toml";
  const Case cases[] = {
      {"the write goes past the file size limit", kept, [] {}, true, "cannot write"},
      {"the target is a folder that holds something", folder / "taken" / "window.toml",
       [&] {
         fs::create_directories(folder / "taken" / "window.toml");
         // The file inside keeps the target from being an empty folder, so neither a rename over
         // it nor a plain rmdir can clear the way.
         WriteAll(folder / "taken" / "window.toml" / "inside", "x");
       },
       false, "cannot replace the file"},
      {"a folder on the way is a file", folder / "plain\nfile" / "veltrane" / "window.toml",
       [&] { WriteAll(folder / "plain\nfile", "x"); }, false, "cannot make folder"},
  };
  fs::create_directories(kept.parent_path());
  WriteAll(kept, "the old file");
  // 65536 bytes against a limit of 64, so the write cannot fit.
  const std::string big(64 * 1024, '7');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const fs::path parent = c.target.parent_path();
    // In the last case the parent lies below a plain file and is no folder, so there is nothing to
    // list before or after.
    const std::vector<std::string> before =
        fs::is_directory(parent) ? FolderEntries(parent) : std::vector<std::string>{};
    const std::string oldText = ReadAll(c.target);
    std::string reason;
    if (c.limitFileSize) {
      // The child has its own copy of `reason`, so it judges the outcome itself and reports
      // through its exit status. The lowered limit ends with it and does not reach the other
      // cases.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // The default action of SIGXFSZ ends the process; ignored, the write returns an error that
        // Replace can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool replaced = AtomicFile(c.target.string()).Replace(big, reason);
        // _exit skips the exit handlers and output buffers copied from the parent test process.
        _exit(!replaced && reason.find(c.reasonPart) == 0 && reason.find('\n') == std::string::npos
                  ? 0
                  : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the write fails with a one-line reason";
    } else {
      EXPECT_FALSE(AtomicFile(c.target.string()).Replace(big, reason));
      EXPECT_EQ(reason.find(c.reasonPart), 0u) << reason;
      // The folder named "plain\nfile" puts a line break into the path, so a reason quoting it raw
      // would fail here.
      EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    }
    EXPECT_EQ(ReadAll(c.target), oldText);
    if (fs::is_directory(parent)) {
      EXPECT_EQ(FolderEntries(parent), before);
    }
  }
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"kept", "plain\nfile", "taken"}));
}

}  // namespace
}  // namespace veltrane
