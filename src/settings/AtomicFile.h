#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veltrane {

// One file that is only ever replaced whole, for what a crash or a full disk
// must never leave half written (the window state). The file is private to
// the user (mode 0600), and so is each folder made on the way to it (0700),
// as the desktop's state folders are.
class AtomicFile {
 public:
  explicit AtomicFile(std::string path);

  [[nodiscard]] const std::string& Path() const { return path_; }

  // Writes `contents` to a temporary file in the target's folder, flushes it
  // to the disk, renames it over the target and flushes the folder, so that
  // a reader sees the old file or the new one, never a part, and a crash
  // leaves one of the two. Missing folders are made first. False with a
  // one-line English reason (the step that failed and the system's reason;
  // control characters of paths shown as '?') when a step fails: the target
  // is then as it was, and no temporary file is left. A write beyond the
  // process's file size limit (ulimit -f) fails as "cannot write" where
  // SIGXFSZ is ignored; where it is not, that signal ends the process, as
  // it would for any write. Any thread; two replacements of one file at once
  // leave one of the two whole.
  [[nodiscard]] bool Replace(std::string_view contents, std::string& reason) const;

 private:
  std::string path_;
};

// Makes each missing folder of `folder`, private to the user (0700); false
// with a one-line reason when one cannot be made or `folder` is no folder.
[[nodiscard]] bool MakePrivateFolders(const std::filesystem::path& folder, std::string& reason);

}  // namespace veltrane
