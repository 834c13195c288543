#include "app/LoadableElf.h"

#include <elf.h>
#include <endian.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace veltrane {
namespace {

// The values the loader of this process accepts: its own class, byte order
// and machine. A machine missing here needs its EM_ value added.
constexpr unsigned char kClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kData = __BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr unsigned kMachine = EM_ARM;
#elif defined(__riscv)
constexpr unsigned kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr unsigned kMachine = EM_PPC64;
#elif defined(__powerpc__)
constexpr unsigned kMachine = EM_PPC;
#elif defined(__s390x__) || defined(__s390__)
constexpr unsigned kMachine = EM_S390;
#elif defined(__mips__)
constexpr unsigned kMachine = EM_MIPS;
#elif defined(__loongarch__)
constexpr unsigned kMachine = EM_LOONGARCH;
#else
#error "the ELF machine (EM_...) of this processor is not known here"
#endif

// Closes the descriptor on every way out.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);

// Reads exactly `size` bytes at `offset`; false on an error or an early end.
bool ReadAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Where `count` entries of `entrySize` bytes from `offset` end, or
// UINT64_MAX when that is past any file: the fields come from the file and
// may hold anything.
std::uint64_t EndOf(std::uint64_t offset, std::uint64_t count, std::uint64_t entrySize) {
  if (entrySize != 0 && count > UINT64_MAX / entrySize) return UINT64_MAX;
  const std::uint64_t bytes = count * entrySize;
  return offset > UINT64_MAX - bytes ? UINT64_MAX : offset + bytes;
}

// Empty when `what`, which ends at byte `end`, lies inside the file of
// `size` bytes; else why not.
std::string Inside(const std::string& what, std::uint64_t end, std::uint64_t size) {
  if (end <= size) return {};
  return "cut short: " + what + " ends at byte " + std::to_string(end) + " but the file has " +
         std::to_string(size) + " bytes";
}

std::string CheckElf(int fd, std::uint64_t size) {
  // The magic number first, so that a short text file is called what it is.
  Ehdr header{};
  const std::size_t start = size < sizeof header ? static_cast<std::size_t>(size) : sizeof header;
  if (!ReadAt(fd, &header, start, 0)) return "its ELF header cannot be read";
  if (size >= SELFMAG && std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return "not an ELF file";
  }
  if (size < sizeof header) {
    return "holds " + std::to_string(size) + " bytes, too few for an ELF header";
  }
  if (const unsigned char elfClass = header.e_ident[EI_CLASS]; elfClass != kClass) {
    const std::string found = elfClass == ELFCLASS32   ? "32-bit"
                              : elfClass == ELFCLASS64 ? "64-bit"
                                                       : "class " + std::to_string(elfClass);
    return "an ELF file of the wrong class (" + found + ", this program is " +
           std::to_string(__ELF_NATIVE_CLASS) + "-bit)";
  }
  if (header.e_ident[EI_DATA] != kData) return "an ELF file of the other byte order";
  if (header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
    return "an ELF file of an unknown version";
  }
  if (header.e_machine != kMachine) {
    return "an ELF file for another machine (e_machine " + std::to_string(header.e_machine) +
           ", this one is " + std::to_string(kMachine) + ")";
  }
  if (header.e_type != ET_DYN) {
    return "not a shared object (ELF type " + std::to_string(header.e_type) + ")";
  }

  if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0) {
    return "its program header table is malformed";
  }
  std::string problem =
      Inside("its program header table", EndOf(header.e_phoff, header.e_phnum, sizeof(Phdr)), size);
  if (!problem.empty()) return problem;
  std::vector<Phdr> segments(header.e_phnum);
  if (!ReadAt(fd, segments.data(), segments.size() * sizeof(Phdr), header.e_phoff)) {
    return "its program header table cannot be read";
  }
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Phdr& s = segments[i];
    if (s.p_type != PT_LOAD) continue;
    problem =
        Inside("loadable segment " + std::to_string(i), EndOf(s.p_offset, 1, s.p_filesz), size);
    if (!problem.empty()) return problem;
  }

  // The loader does not read the section headers, but linkers write them
  // last: a file cut anywhere after its segments loses them.
  if (header.e_shoff == 0) return {};
  if (header.e_shentsize != sizeof(Shdr)) return "its section header table is malformed";
  std::uint64_t sections = header.e_shnum;
  if (sections == 0) {
    // More sections than e_shnum holds: the count is in the first entry.
    Shdr first{};
    problem = Inside("its section header table", EndOf(header.e_shoff, 1, sizeof(Shdr)), size);
    if (!problem.empty()) return problem;
    if (!ReadAt(fd, &first, sizeof first, header.e_shoff)) {
      return "its section header table cannot be read";
    }
    sections = first.sh_size;
  }
  return Inside("its section header table", EndOf(header.e_shoff, sections, sizeof(Shdr)), size);
}

}  // namespace

std::string WhyNotLoadableElf(const std::string& path) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and
  // is then refused as no regular file. It changes nothing for a regular
  // file, whose reads never wait.
  FileDescriptor file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat info {};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  return CheckElf(file.fd, static_cast<std::uint64_t>(info.st_size));
}

}  // namespace veltrane
