#pragma once

// A folder of its own for a test that writes files, removed with everything
// in it when the test ends, even where the test took its permissions away.

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace veltrane::testing {

class TemporaryFolder {
 public:
  // A new folder under /tmp; Path() is empty when none could be made.
  TemporaryFolder() {
    char pattern[] = "/tmp/veltrane-test-XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) path_ = made;
  }
  ~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace veltrane::testing
