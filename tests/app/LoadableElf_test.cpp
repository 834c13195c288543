/*
 * Takes the real window module, makes damaged copies of it and other things that are no module,
 * and asks WhyNotLoadableElf about each. Empty text means the file passes; otherwise the reason
 * must contain the expected words. Each row makes its file at the same path, and the check runs in
 * a second thread with a time bound, so a check that blocks becomes a failure instead of a hang.
 */
#include "app/LoadableElf.h"

#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

namespace veltrane {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The byte after the file range of the module's last loadable segment, read
// here on its own rather than through the code under test.
std::size_t LastLoadableEnd(const std::string& module) {
  // Copied out rather than read through a cast pointer, since the bytes of a string need not be
  // aligned for the struct.
  ElfW(Ehdr) header;
  std::memcpy(&header, module.data(), sizeof header);
  std::size_t end = 0;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    std::memcpy(&segment, module.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    // Later segments overwrite earlier ones, so the last loadable one stays. The size in the file
    // counts, not the size in memory, which may be larger for zero-filled data.
    if (segment.p_type == PT_LOAD) end = segment.p_offset + segment.p_filesz;
  }
  return end;
}

// The check, in a thread of its own so that a check that waits (on a FIFO)
// fails the test instead of holding it: after the bound, a writer opens the
// FIFO, which lets a waiting open() go on.
std::string CheckWithin(const fs::path& path, std::chrono::seconds bound) {
  auto check = std::async(std::launch::async, [path] { return WhyNotLoadableElf(path); });
  if (check.wait_for(bound) == std::future_status::timeout) {
    ADD_FAILURE() << "the check of " << path << " was still waiting after " << bound.count()
                  << " s";
    // Without O_NONBLOCK this open could itself wait for a reader; with it, the call fails at once
    // when there is none.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  return check.get();
}

class LoadableElfTest : public ::testing::Test {
 protected:
  LoadableElfTest() { fs::create_directories(dir_); }
  ~LoadableElfTest() override { fs::remove_all(dir_); }

  // The process id keeps test processes that run at the same time out of each other's folder.
  fs::path dir_ = fs::temp_directory_path() / ("veltrane-elf-" + std::to_string(::getpid()));
};

TEST_F(LoadableElfTest, OnlyAWholeModuleOfThisMachinePasses) {
  const std::string module = ReadAll(VELTRANE_WINDOW_MODULE);
  // The cuts below go up to 100000 bytes, so a smaller module would not be shortened by them.
  ASSERT_GT(module.size(), 100000u);
  const std::size_t lastEnd = LastLoadableEnd(module);
  ASSERT_GT(lastEnd, 100000u);
  ASSERT_LT(lastEnd, module.size()) << "the section headers follow the segments";

  const auto cut = [&module](std::size_t size) {
    // The module is captured by reference and must outlive the rows; the size is copied, because
    // the parameter is gone once `cut` returns.
    return [&module, size](const fs::path& path) { WriteAll(path, module.substr(0, size)); };
  };
  const auto changed = [&module](std::size_t at, unsigned char value) {
    return [&module, at, value](const fs::path& path) {
      std::string bytes = module;
      // Changes a single byte. For the machine, a two-byte field, that is the low byte on a
      // little-endian system: x86-64's 62 becomes 2, EM_SPARC.
      bytes[at] = static_cast<char>(value);
      WriteAll(path, bytes);
    };
  };
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string problem;  // a part of the reason; empty: the file passes
  };
  // The cuts follow the order of the file's parts: 64 bytes is a whole 64-bit ELF header with no
  // program header table behind it, and `lastEnd` keeps the segments but loses the section
  // headers.
  const Row rows[] = {
      {"the real module intact", cut(module.size()), ""},
      {"truncated to 0 bytes", cut(0), "too few for an ELF header"},
      {"truncated to 64 bytes", cut(64), "cut short: its program header table ends at byte"},
      {"truncated to 1000 bytes", cut(1000), "cut short: loadable segment"},
      {"truncated to 4096 bytes", cut(4096), "cut short: loadable segment"},
      {"truncated to 100000 bytes", cut(100000), "cut short: loadable segment"},
      {"one byte short of its last loadable segment's end", cut(lastEnd - 1),
       " ends at byte " + std::to_string(lastEnd) + " but the file has " +
           std::to_string(lastEnd - 1) + " bytes"},
      {"cut right after its last loadable segment", cut(lastEnd),
       "cut short: its section header table"},
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "not a regular file"},
      {"a folder", [](const fs::path& path) { fs::create_directory(path); }, "not a regular file"},
      {"a text file", [](const fs::path& path) { WriteAll(path, "not a library\n"); },
       "not an ELF file"},
      {"a wrong ELF class", changed(EI_CLASS, ELFCLASS32),
       "an ELF file of the wrong class (32-bit"},
      {"another machine", changed(offsetof(ElfW(Ehdr), e_machine), EM_SPARC),
       "an ELF file for another machine"},
      {"missing", [](const fs::path&) {}, "No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path path = dir_ / "veltrane-window.so";
    // Clears what the row before left, which may be a FIFO or a folder; the "missing" row relies
    // on it.
    fs::remove_all(path);
    row.make(path);
    const std::string problem = CheckWithin(path, std::chrono::seconds(10));
    // Empty text is found in any string, so a file that should pass needs an exact comparison.
    if (row.problem.empty()) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(row.problem), std::string::npos) << problem;
    }
  }
}

}  // namespace
}  // namespace veltrane
