/*
 * Parses a "device:inode" pair and compares both numbers with what fstat reports for a descriptor;
 * a null, malformed or failed step on the way gives false.
 */
#include "platform/headless/JournalStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace veltrane {
namespace {

bool ReadNumber(std::string_view text, std::uintmax_t& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits must fill the whole text: "12x" stops at the x and fails, and so does the "1:2"
  // that "8:1:2" leaves after its first colon.
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool IsJournalStream(const char* journalStream, int fd) {
  if (journalStream == nullptr) return false;
  const std::string_view value = journalStream;
  const std::size_t colon = value.find(':');
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  if (colon == std::string_view::npos || !ReadNumber(value.substr(0, colon), device) ||
      !ReadNumber(value.substr(colon + 1), inode))
    return false;
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return static_cast<std::uintmax_t>(status.st_dev) == device &&
         static_cast<std::uintmax_t>(status.st_ino) == inode;
}

bool StandardOutputIsJournal() {
  return IsJournalStream(std::getenv("JOURNAL_STREAM"), STDOUT_FILENO);
}

}  // namespace veltrane
