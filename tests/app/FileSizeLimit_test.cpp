// A file size limit (ulimit -f 4) and the window state's save, in a child
// process set up as main sets up the program: the write past the limit
// fails as any write does, instead of SIGXFSZ ending the program (exit 153)
// with a temporary file left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/ProgramSetup.h"
#include "settings/WindowStateFile.h"
#include "testing/FileText.h"
#include "testing/TemporaryFolder.h"

namespace veltrane {
namespace {

TEST(FileSizeLimit, AnOversizedSaveFailsAndKeepsTheGoodFile) {
  struct Case {
    const char* name;
    bool programSetUp;  // IgnoreFileSizeSignal, as main calls it
    // Expected:
    int signal;  // that ended the child; 0: it ended by itself, the save reporting the failure
  };
  const Case cases[] = {
      {"as the program starts", true, 0},
      // What the program did before: the signal's default action.
      {"without the program's set-up", false, SIGXFSZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TemporaryFolder temporary;
    const std::string path = (temporary.Path() / "window.toml").string();
    std::string error;
    ASSERT_TRUE(SaveWindowState({.threads = 3}, path, error)) << error;
    const std::string good = testing::ReadAll(path);
    // Well past 4 KiB.
    const ControlValues big{.jdItems = std::vector<std::string>(200, std::string(100, '7'))};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.programSetUp) IgnoreFileSizeSignal();
      const rlimit limit{4096, 4096};  // ulimit -f 4
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
      std::string why;
      const bool saved = SaveWindowState(big, path, why);
      _exit(!saved && why.find("cannot write") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.signal == 0) {
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not report the failed write";
      EXPECT_EQ(testing::FolderEntries(temporary.Path()), std::vector<std::string>{"window.toml"})
          << "a temporary file was left behind";
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.signal);
    }
    EXPECT_EQ(testing::ReadAll(path), good) << "the good file is kept";
  }
}

}  // namespace
}  // namespace veltrane
