#pragma once

#include <cstddef>
#include <string>

namespace veltrane {

// Reads a whole file that the user named (settings, CA certificates, a key)
// into `out`, as bytes. Only a regular file of at most `maxBytes` is read:
// a device, a pipe or a folder would read without end or block the start,
// and a huge file would fill memory. The open never waits (a pipe with no
// writer is refused at once). On failure returns false with `error` set to
// a short English reason ("not a regular file", "larger than 1048576
// bytes", the system's reason), and `out` unchanged. Any thread.
[[nodiscard]] bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& out,
                                   std::string& error);

}  // namespace veltrane
