/*
 * Replaces a file through a temporary one beside it. Replace first has MakePrivateFolders create
 * the path, then fills, flushes and closes the temporary before renaming it over the target.
 * TemporaryFile owns the descriptor and the name throughout, so each early return cleans up by
 * itself.
 */
#include "settings/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "settings/PrintablePath.h"

namespace veltrane {
namespace {

// Closes the descriptor and removes the temporary file on every way out
// but the one that renamed it.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) {
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    // mkostemp made nothing, so the name is dropped and the destructor unlinks nothing.
    if (fd_ < 0) path_.clear();
  }
  ~TemporaryFile() {
    Close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  [[nodiscard]] int Fd() const { return fd_; }
  [[nodiscard]] const std::string& Path() const { return path_; }
  bool Close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    // Forgotten even when close fails: the number may already belong to another open file, so it
    // must not be closed twice.
    fd_ = -1;
    return closed;
  }
  void Renamed() { path_.clear(); }

 private:
  std::string path_;
  int fd_ = -1;
};

// write may take only part of the text, so the loop goes on from the first byte not taken; a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

}  // namespace

bool MakePrivateFolders(const std::filesystem::path& folder, std::string& reason) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    // EEXIST also covers a plain file of that name: in mid-path the next mkdir then fails, and at
    // the end the stat below finds it.
    if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
    reason =
        "cannot make folder " + PrintablePath(partial.string()) + " (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    reason = PrintablePath(folder.string()) + " is not a folder";
    return false;
  }
  return true;
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

bool AtomicFile::Replace(std::string_view contents, std::string& reason) const {
  const std::filesystem::path target(path_);
  // A bare file name has no parent, and the current folder stands in.
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (!MakePrivateFolders(folder, reason)) return false;
  // In the target's own folder, because rename cannot cross file systems.
  TemporaryFile temporary((folder / ("." + target.filename().string() + ".XXXXXX")).string());
  auto fail = [&](const char* step) {
    reason = std::string(step) + " (" + std::strerror(errno) + ")";
    return false;
  };
  if (temporary.Fd() < 0) return fail("cannot make a file in its folder");
  if (::fchmod(temporary.Fd(), 0600) != 0) return fail("cannot make the file private");
  if (!WriteAll(temporary.Fd(), contents)) return fail("cannot write");
  // Before the rename, or a crash could leave the new name on data that never reached the disk.
  if (::fsync(temporary.Fd()) != 0) return fail("cannot flush to the disk");
  if (!temporary.Close()) return fail("cannot write");
  if (::rename(temporary.Path().c_str(), path_.c_str()) != 0)
    return fail("cannot replace the file");
  temporary.Renamed();
  // The rename itself reaches the disk with the folder's entry.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The target is already replaced, so a failure here does not change the result.
  if (folderFd >= 0) {
    (void)::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

}  // namespace veltrane
