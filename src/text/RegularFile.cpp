/*
 * Loads a file through one descriptor: open, check kind and size, then read into a local buffer
 * that reaches the caller only once the end is found within the limit.
 */
#include "text/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace veltrane {
namespace {

// Closes the descriptor on every way out.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& out,
                     std::string& error) {
  FileDescriptor file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file.fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  // Asks the open descriptor, not the path, so the checks hold for the very file being read even
  // if the path is replaced meanwhile.
  if (::fstat(file.fd, &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return false;
  }
  const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
  if (static_cast<std::size_t>(info.st_size) > maxBytes) {
    error = tooLarge;
    return false;
  }
  // The size may change under us: read until the end, never past the limit.
  std::string text;
  // Room for one byte past the limit exposes a file that grew: with maxBytes 100000 the buffer
  // goes from 65536 to 100001, and filling it leaves used > maxBytes.
  text.resize(maxBytes + 1 > 65536 ? 65536 : maxBytes + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (text.size() > maxBytes) break;
      text.resize(std::min(text.size() * 2, maxBytes + 1));
    }
    const ssize_t got = ::read(file.fd, text.data() + used, text.size() - used);
    if (got < 0) {
      // A signal interrupted the read before any byte arrived, so retrying loses nothing.
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  if (used > maxBytes) {
    error = tooLarge;
    return false;
  }
  text.resize(used);
  out = std::move(text);
  return true;
}

}  // namespace veltrane
