#include "runtime/platform/replace.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

namespace mg::platform {

namespace {

constexpr std::size_t kBufferSize = 1 << 18;

// One write buffer per thread, reused by every replacement: a fresh buffer per
// file would cost an allocation and page faults for each small page.
char* sharedBuffer() {
  thread_local std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  return buffer.get();
}

// The temporary file of the replacement in progress, for the signal handler.
// Only one replacement is in progress at a time in a single-threaded tool;
// the handler reads these with async-signal-safe calls only.
char gTempPath[PATH_MAX];
volatile std::sig_atomic_t gTempActive = 0;

void registerTemp(const std::string& path) {
  if (path.size() >= sizeof gTempPath) return;
  gTempActive = 0;
  std::memcpy(gTempPath, path.c_str(), path.size() + 1);
  gTempActive = 1;
}

void unregisterTemp() { gTempActive = 0; }

extern "C" void removeTempAndDie(int sig) {
  if (gTempActive != 0) ::unlink(gTempPath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool pwriteAll(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Reads up to size bytes at offset; gives the count read, or -1.
ssize_t preadFull(int fd, char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int closeChecked(int fd) {
  // A close interrupted by a signal has still released the descriptor on
  // Linux, so it is not retried; its error is reported all the same.
  return ::close(fd) == 0 ? 0 : errno;
}

std::string directoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Six characters from 64 letters. The generator is seeded once from the
// kernel's random source, so the names cannot be guessed from outside, while
// each name costs no system call; O_EXCL still refuses any existing entry.
std::string randomTail() {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  static std::uint64_t state = [] {
    std::uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed))
      seed = static_cast<std::uint64_t>(std::time(nullptr)) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    return seed;
  }();
  // splitmix64: every call gives 64 fresh bits.
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t x = state;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  std::string tail(6, 'x');
  for (char& c : tail) {
    c = letters[x & 63];
    x >>= 6;
  }
  return tail;
}

// The process's file-creation mask, read once (reading it means setting it).
mode_t processUmask() {
  static const mode_t mask = [] {
    mode_t old = ::umask(022);
    ::umask(old);
    return old;
  }();
  return mask;
}

}  // namespace

namespace {

// Holds back interrupt, hang-up and termination while the old bytes of a file
// are being overwritten in place, so those signals cannot leave it half new.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

FileReplacer::~FileReplacer() { abandon(); }

bool FileReplacer::fail(int error) {
  reason_ = std::strerror(error);
  std::string strayed = abandon();
  // A temporary file that could not be removed (its directory was locked
  // meanwhile, say) is named, so the user can find it.
  if (!strayed.empty()) reason_ += "; temporary file " + strayed + " left behind";
  failed_ = true;
  return false;
}

std::string FileReplacer::abandon() {
  std::string strayed;
  examined_ = false;
  if (tempFd_ >= 0) {
    // An unnamed temporary file goes with its descriptor.
    ::close(tempFd_);
    tempFd_ = -1;
  }
  if (!tempPath_.empty()) {
    if (::unlink(tempPath_.c_str()) != 0 && errno != ENOENT)
      strayed = tempPath_.compare(0, 2, "./") == 0 ? tempPath_.substr(2) : tempPath_;
    unregisterTemp();
    tempPath_.clear();
  }
  active_ = false;
  buffered_ = 0;
  return strayed;
}

bool FileReplacer::examine(const char* path) {
  abandon();
  examined_ = false;
  failed_ = false;
  reason_.clear();
  target_ = path;

  struct stat st {};
  if (::lstat(path, &st) != 0) return fail(errno);
  if (S_ISLNK(st.st_mode)) {
    // Replace the file the link leads to; the link itself stays as it is.
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr) return fail(errno);
    target_ = resolved;
    std::free(resolved);
    if (::stat(target_.c_str(), &st) != 0) return fail(errno);
  }
  if (!S_ISREG(st.st_mode)) {
    fail(EINVAL);
    reason_ = "not a regular file";
    return false;
  }

  originalSize_ = static_cast<long long>(st.st_size);
  originalMode_ = static_cast<unsigned>(st.st_mode & 07777);
  originalOwner_ = static_cast<unsigned>(st.st_uid);
  originalGroup_ = static_cast<unsigned>(st.st_gid);
  originalLinks_ = static_cast<unsigned long long>(st.st_nlink);
  examined_ = true;
  return true;
}

bool FileReplacer::begin() {
  if (!examined_ || active_) return false;
  examined_ = false;
  // The directory may be writable while the file is not: the file decides.
  if (::access(target_.c_str(), W_OK) != 0) return fail(errno);

  // The file is made with the target's permission bits where the umask lets
  // them through, which spares a change of mode on the common path.
  // Where the file system allows, the temporary file has no name at all until
  // the commit: a run killed or stopped while writing then leaves nothing.
  const mode_t wanted = static_cast<mode_t>(originalMode_ & 0777);
  int fd = ::open(directoryOf(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, wanted);
  if (fd >= 0) {
    tempFd_ = fd;
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    std::string name = temporaryStem();
    const std::size_t stem = name.size();
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      name.resize(stem);
      name += randomTail();
      fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, wanted);
      if (fd < 0 && errno != EEXIST) return fail(errno);
    }
    if (fd < 0) return fail(EEXIST);
    tempFd_ = fd;
    tempPath_ = std::move(name);
    registerTemp(tempPath_);
  } else {
    return fail(errno);
  }
  createdMode_ = static_cast<unsigned>(wanted & ~processUmask());
  buffer_ = sharedBuffer();
  buffered_ = 0;
  active_ = true;
  return true;
}

std::string FileReplacer::temporaryStem() const {
  // A leading dot and the random tail keep the temporary name out of the
  // way of listings and of every target extension.
  return directoryOf(target_) + "/." + baseOf(target_) + ".mg-";
}

bool FileReplacer::nameTemporary() {
  // A privileged process links the descriptor itself; others go through its
  // /proc entry. Trying the direct way first spares root a lookup in /proc for
  // every page, and it is refused at once (ENOENT) where it is not allowed.
  static bool direct = ::geteuid() == 0;
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", tempFd_);
  std::string name = temporaryStem();
  const std::size_t stem = name.size();
  for (int attempt = 0; attempt < 100; ++attempt) {
    name.resize(stem);
    name += randomTail();
    // A signal that ends the run between the link and its registration would
    // leave the name behind unseen by the cleanup handler: hold them back.
    SignalsHeld held;
    int rc = -1;
    if (direct) {
      rc = ::linkat(tempFd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
      if (rc != 0 && (errno == ENOENT || errno == EPERM)) direct = false;
    }
    if (rc != 0 && !direct) {
      rc = ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
      // Without /proc, a privileged process can still link the descriptor.
      if (rc != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
        rc = ::linkat(tempFd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    }
    if (rc == 0) {
      tempPath_ = std::move(name);
      registerTemp(tempPath_);
      return true;
    }
    if (errno != EEXIST) return fail(errno);
  }
  return fail(EEXIST);
}

bool FileReplacer::flushBuffer() {
  if (buffered_ == 0) return true;
  if (!writeAll(tempFd_, buffer_, buffered_)) return fail(errno);
  buffered_ = 0;
  return true;
}

bool FileReplacer::write(const char* data, std::size_t size) {
  if (!active_) return false;
  if (size >= kBufferSize) {
    if (!flushBuffer()) return false;
    if (!writeAll(tempFd_, data, size)) return fail(errno);
    return true;
  }
  if (buffered_ + size > kBufferSize && !flushBuffer()) return false;
  std::memcpy(buffer_ + buffered_, data, size);
  buffered_ += size;
  return true;
}


bool FileReplacer::copyInPlace() {
  // The temporary file holds the new content; the target keeps its inode so
  // every hard link sees the change.
  SignalsHeld held;
  int fd = ::open(target_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  std::string old;
  old.resize(static_cast<std::size_t>(originalSize_));
  ssize_t got = preadFull(fd, old.data(), old.size(), 0);
  if (got < 0) {
    int e = errno;
    ::close(fd);
    return fail(e);
  }
  old.resize(static_cast<std::size_t>(got));

  off_t newSize = ::lseek(tempFd_, 0, SEEK_END);
  if (newSize < 0) {
    int e = errno;
    ::close(fd);
    return fail(e);
  }
  int error = 0;
  off_t offset = 0;
  while (offset < newSize && error == 0) {
    ssize_t n = preadFull(tempFd_, buffer_, kBufferSize, offset);
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    if (!pwriteAll(fd, buffer_, static_cast<std::size_t>(n), offset)) error = errno;
    offset += n;
  }
  if (error == 0 && ::ftruncate(fd, newSize) != 0) error = errno;
  if (error != 0) {
    // Put the old bytes back; a shorter file only shrinks, so this fits.
    (void)pwriteAll(fd, old.data(), old.size(), 0);
    (void)::ftruncate(fd, static_cast<off_t>(old.size()));
    ::close(fd);
    return fail(error);
  }
  int closeError = closeChecked(fd);
  if (closeError != 0) return fail(closeError);
  abandon();
  return true;
}

bool FileReplacer::commit() {
  if (!active_) return false;
  static const bool root = ::geteuid() == 0;
  if (!flushBuffer()) return false;
  if (originalLinks_ > 1) return copyInPlace();

  if (root &&
      ::fchown(tempFd_, static_cast<uid_t>(originalOwner_), static_cast<gid_t>(originalGroup_)) != 0)
    return fail(errno);
  // After the owner: changing the owner may clear the set-id bits.
  if (createdMode_ != originalMode_ && ::fchmod(tempFd_, static_cast<mode_t>(originalMode_)) != 0)
    return fail(errno);
  if (tempPath_.empty() && !nameTemporary()) return false;
  int fd = tempFd_;
  tempFd_ = -1;
  int closeError = closeChecked(fd);
  if (closeError != 0) return fail(closeError);
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) return fail(errno);
  unregisterTemp();
  tempPath_.clear();
  active_ = false;
  return true;
}

void installReplaceCleanup() {
  struct sigaction sa {};
  sa.sa_handler = removeTempAndDie;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace mg::platform
