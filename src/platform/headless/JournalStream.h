#pragma once

namespace veltrane {

// Whether file descriptor `fd` is the stream a service manager connected to
// the journal: `journalStream` (the value of JOURNAL_STREAM, or null when it
// is not set) names the device and inode of that stream as "device:inode",
// and they match what fstat says of `fd`. A variable inherited by a process
// whose output went elsewhere names another file, so the two must match.
// False when the value is malformed or fstat fails.
[[nodiscard]] bool IsJournalStream(const char* journalStream, int fd);

// IsJournalStream for standard output and this process's JOURNAL_STREAM.
[[nodiscard]] bool StandardOutputIsJournal();

}  // namespace veltrane
