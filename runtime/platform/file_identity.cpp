#include "runtime/platform/file_identity.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mg::platform {

bool readFileIdentity(const char* path, FileIdentity& out, bool followLinks, std::string* reason) {
  struct stat st {};
  int rc = followLinks ? ::stat(path, &st) : ::lstat(path, &st);
  if (rc != 0) {
    if (reason != nullptr) *reason = std::strerror(errno);
    return false;
  }
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.size = static_cast<std::int64_t>(st.st_size);
  out.directory = S_ISDIR(st.st_mode);
  out.link = S_ISLNK(st.st_mode);
  return true;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

std::string directoryAccessProblem(const char* path) {
  if (::access(path, R_OK | X_OK) != 0) return std::strerror(errno);
  DIR* d = ::opendir(path);
  if (d == nullptr) return std::strerror(errno);
  ::closedir(d);
  return {};
}

}  // namespace mg::platform
