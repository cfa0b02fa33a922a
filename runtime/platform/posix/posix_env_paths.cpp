// The POSIX side of the path, stream and process calls of the Env (env.hpp).
#include "runtime/platform/posix/posix_env.hpp"
#include "runtime/platform/posix/stat_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "runtime/platform/os.hpp"

namespace mg::platform {

namespace {

// The Status of the call that just failed; errno stays as it set it.
Status failure(const char* action, const char* path) { return Status::systemError(errno, action, path); }

// Runs a call that answers -1 with errno, again while it is interrupted.
template <typename Call>
int retrying(Call call) {
  int result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// Working directories longer than this are refused rather than chased
// without end; it is far beyond any path a file system hands out in practice.
constexpr std::size_t kMaxWorkingDirectory = std::size_t{1} << 24;

}  // namespace

const char kPathSeparator = '/';

bool PosixEnv::pathAccessible(const char* path) {
  return retrying([&] { return ::access(path, F_OK); }) == 0;
}

bool PosixEnv::canListDirectory(const char* path) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return false;
  ::closedir(dir);
  return true;
}

bool PosixEnv::isSymbolicLink(const char* path) {
  struct stat st {};
  return ::lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

PathProbe PosixEnv::probePath(const char* path) {
  // A directory opens for reading exactly when it can be listed.
  const int fd = retrying([&] { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
  if (fd == -1) return PathProbe::neither;
  struct stat st {};
  const bool haveStatus = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!haveStatus) return PathProbe::readableFile;
  if (S_ISDIR(st.st_mode)) return PathProbe::listableDirectory;
  if (S_ISFIFO(st.st_mode)) return PathProbe::neither;
  return PathProbe::readableFile;
}

bool PosixEnv::probeReadable(const char* path, StreamStatus* status, bool* statusRead) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the FIFO
  // is then refused below, since reading it later would wait all the same.
  const int fd = retrying([&] { return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
  if (fd == -1) return false;
  struct stat st {};
  const bool haveStatus = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (haveStatus && S_ISFIFO(st.st_mode)) return false;
  if (status != nullptr) {
    if (haveStatus) {
      copyStat(st, *status);
    } else {
      *status = StreamStatus{};
    }
  }
  if (statusRead != nullptr) *statusRead = haveStatus;
  return true;
}

Status PosixEnv::readDirectoryNames(const char* path, std::vector<std::string>& names) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return failure("cannot list directory", path);
  names.clear();
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    names.emplace_back(entry->d_name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    // A listing cut short by an error would silently hide entries.
    names.clear();
    errno = error;
    return failure("cannot list directory", path);
  }
  return {};
}

Status PosixEnv::currentDirectory(std::string& out) {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      out.assign(buffer.data());
      return {};
    }
    if (errno != ERANGE || buffer.size() >= kMaxWorkingDirectory) {
      return failure("cannot read working directory", ".");
    }
    buffer.resize(buffer.size() * 2);
  }
}

Status PosixEnv::changeDirectory(const char* path) {
  if (retrying([&] { return ::chdir(path); }) == 0) return {};
  return failure("cannot change to directory", path);
}

Status PosixEnv::makeDirectory(const char* path) {
  if (retrying([&] { return ::mkdir(path, 0777); }) == 0) return {};
  return failure("cannot create directory", path);
}

Status PosixEnv::removeDirectory(const char* path) {
  if (retrying([&] { return ::rmdir(path); }) == 0) return {};
  return failure("cannot remove directory", path);
}

Status PosixEnv::renameEntry(const char* from, const char* to) {
  if (retrying([&] { return std::rename(from, to); }) == 0) return {};
  return failure("cannot rename", from);
}

Status PosixEnv::unlinkFile(const char* path) {
  if (retrying([&] { return ::unlink(path); }) == 0) return {};
  return failure("cannot remove file", path);
}

std::FILE* PosixEnv::openStream(const char* path, const char* mode, Status* status) {
  std::FILE* stream;
  do {
    stream = std::fopen(path, mode);
  } while (stream == nullptr && errno == EINTR);
  if (stream == nullptr && status != nullptr) *status = failure("cannot open", path);
  return stream;
}

Status PosixEnv::streamStatus(std::FILE* stream, StreamStatus& out) {
  struct stat st {};
  if (::fstat(::fileno(stream), &st) != 0) return failure("cannot read status of", "stream");
  copyStat(st, out);
  return {};
}

std::size_t PosixEnv::openFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(limit.rlim_cur);
}

unsigned PosixEnv::usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

const bool kFilesHaveOwners = true;

std::uint32_t PosixEnv::effectiveUser() { return static_cast<std::uint32_t>(::geteuid()); }

std::uint32_t PosixEnv::processId() { return static_cast<std::uint32_t>(::getpid()); }

unsigned PosixEnv::fileCreationMask() {
  static const unsigned mask = [] {
    const mode_t old = ::umask(022);
    ::umask(old);
    return static_cast<unsigned>(old);
  }();
  return mask;
}

bool PosixEnv::systemRandom(std::uint64_t& out) {
  return ::getrandom(&out, sizeof out, 0) == static_cast<ssize_t>(sizeof out);
}

bool PosixEnv::localTime(std::int64_t seconds, std::tm& out) {
  // localtime_r need not look at TZ again after the first call; tzset makes
  // a time zone set later in the process count.
  ::tzset();
  const std::time_t t = static_cast<std::time_t>(seconds);
  return ::localtime_r(&t, &out) != nullptr;
}

std::int64_t PosixEnv::clockSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

namespace {

// The first line of a small file of the system's (no more than `room` bytes), its line feed
// dropped; "" when it cannot be read.
std::string firstLine(const char* path, std::size_t room = 255) {
  const int fd = retrying([&] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) return {};
  std::string text(room, '\0');
  std::size_t got = 0;
  while (got < room) {
    const ssize_t n = ::read(fd, text.data() + got, room - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

// Text with no blank in it, so the instance's parts can be told apart again.
bool isWord(const std::string& text) { return !text.empty() && text.find_first_of(" \t") == std::string::npos; }

}  // namespace

std::string PosixEnv::systemInstance() {
  // The machine's id, its host name, this boot of it, and the process id
  // namespace: a process of another container or another host sharing the
  // files gives another text. Without a machine id two hosts of one name
  // could not be told apart, so nothing is said.
  const std::string machine = firstLine("/etc/machine-id");
  if (!isWord(machine)) return {};
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || !isWord(host)) host[0] = '\0';
  const std::string boot = firstLine("/proc/sys/kernel/random/boot_id");
  char ids[128] = {};
  const ssize_t n = ::readlink("/proc/self/ns/pid", ids, sizeof ids - 1);
  if (!isWord(boot) || host[0] == '\0' || n <= 0 || !isWord(std::string(ids, static_cast<std::size_t>(n)))) return {};
  return machine + "@" + host + " " + boot + " " + std::string(ids, static_cast<std::size_t>(n));
}

int PosixEnv::processStart(std::uint32_t pid, std::uint64_t& out) {
  char path[64];
  (void)std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
  errno = 0;
  const std::string stat = firstLine(path, 1024);
  if (stat.empty()) {
    // No entry for it: no such process, or one that /proc hides from this
    // user (hidepid), or no /proc at all. Only a process that a signal cannot
    // find either is certainly gone.
    if (errno == ENOENT && ::access("/proc/self/stat", F_OK) == 0) {
      errno = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH ? ESRCH : ENOSYS;
    } else if (errno == 0 || errno == ENOENT) {
      errno = ENOSYS;
    }
    return -1;
  }
  // The command's name ends at the last ')', the second field; the start
  // time is the 22nd. `at` is the blank before the third, and each step
  // goes to the blank before the next one.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) {
    errno = ENOSYS;
    return -1;
  }
  const char* at = stat.c_str() + close + 1;
  for (int field = 3; field < 22; ++field) {
    at = std::strchr(at + 1, ' ');
    if (at == nullptr) {
      errno = ENOSYS;
      return -1;
    }
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long start = std::strtoull(at + 1, &end, 10);
  if (end == at + 1 || errno != 0) {
    errno = ENOSYS;
    return -1;
  }
  out = static_cast<std::uint64_t>(start);
  return 0;
}

std::int64_t PosixEnv::processorTime() {
  timespec t{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return -1;
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool PosixEnv::remoteFileSystem(int dirFd) {
#ifdef __linux__
  struct statfs fs {};
  int r;
  do {
    r = dirFd == kWorkingDirectory ? ::statfs(".", &fs) : ::fstatfs(dirFd, &fs);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return false;
  // The kinds of file system whose calls go over a network or to a program.
  constexpr std::uint32_t kRemote[] = {
      0x6969u,      // NFS
      0x517Bu,      // SMB
      0xFE534D42u,  // SMB2
      0xFF534D42u,  // CIFS
      0x65735546u,  // FUSE
      0x01021997u,  // 9P
      0x5346414Fu,  // AFS
      0x00C36400u,  // Ceph
      0x73757245u,  // Coda
      0x0BD00BD0u,  // Lustre
      0x01161970u,  // GFS2
      0x47504653u,  // GPFS
  };
  const auto type = static_cast<std::uint32_t>(fs.f_type);
  for (const std::uint32_t remote : kRemote)
    if (type == remote) return true;
  return false;
#else
  (void)dirFd;
  return false;
#endif
}

const char* findBytes(const char* bytes, std::size_t size, const char* needle, std::size_t length) {
  return static_cast<const char*>(::memmem(bytes, size, needle, length));
}

const char* errorText(int error) { return std::strerror(error); }

int PosixEnv::closeStream(std::FILE* stream) { return std::fclose(stream); }

int PosixEnv::seekStream(std::FILE* stream, long offset) { return std::fseek(stream, offset, SEEK_SET); }

Env& systemEnv() {
  static Env* const env = new PosixEnv();
  return *env;
}

}  // namespace mg::platform
