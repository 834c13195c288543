#include "app/WindowModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/LoadableElf.h"

namespace veltrane {
namespace {

constexpr const char* kModuleFile = "veltrane-window.so";
// A folder of its own below the package's library folder: the package's
// tools take a shared object right in lib/veltrane/ for a library of the
// system's and run ldconfig for it on every install.
constexpr const char* kInstalledFolder = "/../lib/veltrane/modules/";

// The folder of the running program itself, never a search path: the module
// comes from where the program was installed or built.
std::string ProgramFolder() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  std::string program(path.data(), static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/'));
}

}  // namespace

int RunWindowModule(int& argc, char** argv, const SessionSetup& setup) {
  const std::string folder = ProgramFolder();
  std::string why = folder.empty() ? std::string("the program's folder is unknown")
                                   : std::string(kModuleFile) + " is neither in " + folder +
                                         kInstalledFolder + " nor in " + folder;
  void* module = nullptr;
  for (const std::string& path :
       {folder + kInstalledFolder + kModuleFile, folder + "/" + kModuleFile}) {
    if (folder.empty() || access(path.c_str(), F_OK) != 0) continue;
    // dlopen would map a cut-short file as it is and die of SIGBUS on its
    // first touch, and would wait for ever on a FIFO: check first.
    const std::string problem = WhyNotLoadableElf(path);
    if (!problem.empty()) {
      why = path + ": " + problem;
      continue;
    }
    // Loaded by its path, not by the checked descriptor (dlopen of
    // /proc/self/fd/N), which would keep a file put at the path after the
    // check from being loaded: the loader keeps the name it is given as the
    // module's name, and a debugger or an external symbolizer opens that
    // name in its own process, where it is a descriptor of its own. gdb
    // attached to the window loaded that way opened its own pipe and waited
    // on it for ever. The gap between check and load is short, and a file
    // renamed into place, as a package upgrade does, is whole.
    // Every symbol now: a module that does not fit the program fails here,
    // naming what is missing, not later in the middle of the window.
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) break;
    const char* error = dlerror();
    why = error != nullptr ? error : path + " cannot be loaded";
  }
  WindowEntry entry = nullptr;
  if (module != nullptr) {
    entry = reinterpret_cast<WindowEntry>(dlsym(module, kWindowEntryName));
    if (entry == nullptr) why = std::string(kModuleFile) + " has no " + kWindowEntryName;
  }
  if (entry == nullptr) {
    std::fprintf(stderr,
                 "veltrane: the window cannot be shown (%s); `veltrane --headless` watches without "
                 "it\n",
                 why.c_str());
    return 1;
  }
  // The module stays loaded: the window ends the process from inside it.
  return entry(&argc, argv, &setup);
}

}  // namespace veltrane
