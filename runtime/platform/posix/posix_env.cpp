// The POSIX side of the Env's descriptor calls: each maps to the system call of the same name.
#include "runtime/platform/posix/posix_env.hpp"
#include "runtime/platform/posix/stat_posix.hpp"
#include "runtime/platform/temporary_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace mg::platform {

const int kWorkingDirectory = AT_FDCWD;
const bool kRemovedAtCloseWorks = false;

namespace {

int systemFlags(unsigned flags) {
  int out = O_CLOEXEC | O_NOCTTY;
  if ((flags & kWriteOnly) != 0) out |= O_WRONLY;
  else if ((flags & kReadWrite) != 0) out |= O_RDWR;
  else out |= O_RDONLY;
  if ((flags & kCreate) != 0) out |= O_CREAT;
  if ((flags & kExclusive) != 0) out |= O_EXCL;
  if ((flags & kNoFollow) != 0) out |= O_NOFOLLOW;
  if ((flags & kNonBlocking) != 0) out |= O_NONBLOCK;
  if ((flags & kDirectory) != 0) out |= O_DIRECTORY;
  if ((flags & kPathOnly) != 0) out = O_PATH | O_CLOEXEC | ((flags & kNoFollow) != 0 ? O_NOFOLLOW : 0);
  return out;
}

DirectoryEntry::Kind kindOf(unsigned char type) {
  switch (type) {
    case DT_REG:
      return DirectoryEntry::Kind::regular;
    case DT_DIR:
      return DirectoryEntry::Kind::directory;
    case DT_LNK:
      return DirectoryEntry::Kind::link;
    case DT_UNKNOWN:
      return DirectoryEntry::Kind::unknown;
    default:
      return DirectoryEntry::Kind::other;
  }
}

}  // namespace

void copyStat(const struct stat& st, FileInfo& out) {
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.mode = static_cast<std::uint32_t>(st.st_mode);
  out.links = static_cast<std::uint64_t>(st.st_nlink);
  out.user = static_cast<std::uint32_t>(st.st_uid);
  out.group = static_cast<std::uint32_t>(st.st_gid);
  out.size = static_cast<std::int64_t>(st.st_size);
  out.rdev = static_cast<std::uint64_t>(st.st_rdev);
  out.accessTime = static_cast<std::int64_t>(st.st_atime);
  out.modifyTime = static_cast<std::int64_t>(st.st_mtime);
  out.changeTime = static_cast<std::int64_t>(st.st_ctime);
}

bool FileInfo::regular() const { return S_ISREG(mode); }
bool FileInfo::directory() const { return S_ISDIR(mode); }
bool FileInfo::symbolicLink() const { return S_ISLNK(mode); }

int PosixEnv::openAt(int dirFd, const char* name, unsigned flags, unsigned mode) {
  return ::openat(dirFd, name, systemFlags(flags), static_cast<mode_t>(mode));
}

int PosixEnv::openUnnamed(int dirFd, unsigned mode) {
  return ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
}

int PosixEnv::close(int fd) { return ::close(fd); }

int PosixEnv::fileInfo(int fd, FileInfo& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  copyStat(st, out);
  return 0;
}

int PosixEnv::fileOwner(int fd, std::uint32_t& user) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  user = static_cast<std::uint32_t>(st.st_uid);
  return 0;
}

int PosixEnv::entryInfo(int dirFd, const char* name, FileInfo& out) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  copyStat(st, out);
  return 0;
}

long PosixEnv::read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }

long PosixEnv::readAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

long PosixEnv::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

long PosixEnv::writeAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  return ::pwrite(fd, data, size, static_cast<off_t>(offset));
}

int PosixEnv::truncate(int fd, std::int64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); }

int PosixEnv::changeOwner(int fd, long user, long group) {
  return ::fchown(fd, static_cast<uid_t>(user), static_cast<gid_t>(group));
}

int PosixEnv::changeMode(int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); }

int PosixEnv::changeAttributes(int /*fd*/, std::uint32_t /*attributes*/) { return 0; }

int PosixEnv::linkOpenFile(int fd, int dirFd, const char* name) {
  // The descriptor is linked itself where the system lets this process do so
  // (a privileged one, or on newer systems the one that opened the file);
  // else through its /proc entry. Trying the direct way first spares a lookup
  // in /proc for every page, and it is refused at once where it is not
  // allowed, once for the whole run.
  static std::atomic<bool> direct{true};
  if (direct.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    direct.store(false, std::memory_order_relaxed);
  }
  char self[64];
  (void)std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, dirFd, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  // Without /proc, a privileged process can still link the descriptor.
  if (errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) return ::linkat(fd, "", dirFd, name, AT_EMPTY_PATH);
  return -1;
}

int PosixEnv::linkAt(int fromDir, const char* from, int toDir, const char* to) {
  return ::linkat(fromDir, from, toDir, to, 0);
}

int PosixEnv::renameAt(int fromDir, const char* from, int toDir, const char* to) {
  return ::renameat(fromDir, from, toDir, to);
}

int PosixEnv::unlinkAt(int dirFd, const char* name) { return ::unlinkat(dirFd, name, 0); }

int PosixEnv::readLink(int fd, int dirFd, const char* name, std::string& out) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = fd >= 0 ? ::readlinkat(fd, "", buffer.data(), buffer.size())
                        : ::readlinkat(dirFd, name, buffer.data(), buffer.size());
    if (n < 0) return -1;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      out = std::move(buffer);
      return 0;
    }
    if (buffer.size() >= (std::size_t{1} << 20)) {
      errno = ENAMETOOLONG;
      return -1;
    }
    buffer.resize(buffer.size() * 2);
  }
}

void* PosixEnv::openListing(int dirFd) {
  // fdopendir takes over the descriptor it is given, so it gets one of its own.
  int own;
  do {
    own = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (own < 0 && errno == EINTR);
  if (own < 0) return nullptr;
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    int error = errno;
    ::close(own);
    errno = error;
  }
  return dir;
}

int PosixEnv::nextEntry(void* listing, DirectoryEntry& out) {
  errno = 0;
  const struct dirent* entry = ::readdir(static_cast<DIR*>(listing));
  if (entry == nullptr) return errno == 0 ? 0 : -1;
  out.name = entry->d_name;
  out.kind = kindOf(entry->d_type);
  out.inode = static_cast<std::uint64_t>(entry->d_ino);
  return 1;
}

void PosixEnv::closeListing(void* listing) { ::closedir(static_cast<DIR*>(listing)); }

int PosixEnv::mayWrite(int dirFd, const char* name) { return ::faccessat(dirFd, name, W_OK, 0); }

int PosixEnv::lockFile(int fd, bool wait) { return ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)); }

int PosixEnv::duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

namespace {

// Root's mark is one no other user can forge; anyone else's is on their own
// files. Decided with the run's identity, once, not per file.
const char* markName() { return runIdentity().root ? "trusted.mgraft" : "user.mgraft"; }

// A forked child is another run: it asks who it is again.
extern "C" void forgetInChild() { forgetRunIdentity(); }
[[maybe_unused]] const int forgetAtFork = ::pthread_atfork(nullptr, nullptr, forgetInChild);

}  // namespace

int PosixEnv::setMark(int fd, const std::string& value) {
  return ::fsetxattr(fd, markName(), value.data(), value.size(), 0);
}

int PosixEnv::readMark(int fd, std::string& out) {
  char buffer[256];
  const ssize_t n = ::fgetxattr(fd, markName(), buffer, sizeof buffer);
  if (n < 0) return -1;
  out.assign(buffer, static_cast<std::size_t>(n));
  return 0;
}

int PosixEnv::removeMark(int fd) { return ::fremovexattr(fd, markName()); }

int PosixEnv::removeAtClose(int /*fd*/, bool /*remove*/) {
  errno = EOPNOTSUPP;
  return -1;
}

}  // namespace mg::platform
