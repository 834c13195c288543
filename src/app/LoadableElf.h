#pragma once

#include <string>

namespace veltrane {

// A shared object checked before the dynamic loader maps it. The loader
// trusts the file: it maps every loadable segment over the byte range the
// program headers name, and a range past the end of a cut-short file is
// mapped all the same, so the first touch of it kills the process with
// SIGBUS inside dlopen; and it opens the file with a plain blocking open(),
// so a FIFO in its place holds the caller for ever. WhyNotLoadableElf
// refuses both beforehand, with a reason the caller can show. It checks the
// file's layout only: whether its symbols fit is still dlopen's to say.

// Opens `path` without ever waiting (a FIFO with no writer is refused at
// once, a device or a folder is no regular file) and checks, through that
// one descriptor, what dlopen would trust: an ELF header of this process's
// class, byte order and machine, of a shared object; the program header
// table, the section header table and the file range of every loadable
// segment inside the file's size. Returns an empty string when the file
// passed, else why not, in a few English words without the path ("not a
// regular file", "cut short: ..."). The answer is about the file as it was
// during the check. Throws nothing but std::bad_alloc; any thread.
[[nodiscard]] std::string WhyNotLoadableElf(const std::string& path);

}  // namespace veltrane
