// The POSIX side of the Env's identity calls (file_identity.hpp).
#include "runtime/platform/posix/posix_env.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mg::platform {

// Reads a file's device, inode, size and kind, and tests whether a directory can be entered and
// listed. Failures carry errno, and a failed stat leaves out untouched.
Status PosixEnv::readFileIdentity(const char* path, FileIdentity& out, bool followLinks) {
  struct stat st {};
  const int rc = followLinks ? ::stat(path, &st) : ::lstat(path, &st);
  if (rc != 0) return Status::systemError(errno, "cannot examine", path);
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.size = static_cast<std::int64_t>(st.st_size);
  out.directory = S_ISDIR(st.st_mode);
  // Can be true only after lstat, because stat describes the file a link leads to.
  out.link = S_ISLNK(st.st_mode);
  return {};
}

Status PosixEnv::checkDirectoryAccess(const char* path) {
  // access judges by the real user id, opendir by the effective one.
  if (::access(path, R_OK | X_OK) != 0) return Status::systemError(errno, "cannot enter directory", path);
  DIR* d = ::opendir(path);
  if (d == nullptr) return Status::systemError(errno, "cannot list directory", path);
  ::closedir(d);
  return {};
}

}  // namespace mg::platform
