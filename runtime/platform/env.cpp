// The Env in force, and the loops over it that every caller wants: the same
// on every system.
#include "runtime/platform/env.hpp"

#include <atomic>
#include <cerrno>

#include "runtime/platform/stdio_streams.hpp"

namespace mg::platform {

// Keeps one process-wide pointer that decides which Env answers, and builds the retrying helpers
// on top of it. Each helper asks os() again for every system call, so a change of Env takes effect
// at the next call, even in the middle of a loop. The sequential and positioned variants share two
// loop templates and differ only in the call handed to them. Failures mostly travel through errno,
// so nothing may disturb it between the failing call and the return.
Env::~Env() = default;

int Env::readStreamLine(std::FILE* stream, char* buffer, int capacity) {
  return stdio::readLine(stream, buffer, capacity);
}

std::size_t Env::readStream(std::FILE* stream, char* buffer, std::size_t size) {
  return stdio::read(stream, buffer, size);
}

bool Env::writeStream(std::FILE* stream, const char* data, std::size_t size) {
  return stdio::write(stream, data, size);
}

std::string Env::systemInstance() { return {}; }

int Env::processStart(std::uint32_t /*pid*/, std::uint64_t& /*out*/) {
  errno = ENOSYS;
  return -1;
}

namespace {

// Null stands for systemEnv(), and the constant initializer makes os() usable even while other
// static objects are being constructed.
std::atomic<Env*> current{nullptr};

}  // namespace

Env& os() {
  Env* env = current.load(std::memory_order_acquire);
  return env != nullptr ? *env : systemEnv();
}

// The exchange installs the new Env and fetches the old one in a single step. Overrides must end
// in reverse order of creation: with A then B, ending A first lets B's destructor put A's Env back
// in force.
EnvOverride::EnvOverride(Env& env) : previous_(current.exchange(&env)) {}

EnvOverride::~EnvOverride() { current.store(previous_); }

int listDirectory(int dirFd, std::vector<DirectoryEntry>& out) {
  out.clear();
  void* listing = os().openListing(dirFd);
  if (listing == nullptr) return -1;
  DirectoryEntry entry;
  int rc;
  while ((rc = os().nextEntry(listing, entry)) == 1) {
    const std::string& n = entry.name;
    if (n == "." || n == "..") continue;
    out.push_back(entry);
  }
  // Saved first because closing the listing may change errno.
  const int error = errno;
  os().closeListing(listing);
  if (rc < 0) {
    out.clear();
    errno = error;
    return -1;
  }
  return 0;
}

int openRetrying(int dirFd, const char* name, unsigned flags, unsigned mode) {
  int fd;
  do {
    fd = os().openAt(dirFd, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

namespace {

// Writes all `size` bytes through `call(data, size, done)`, one system call
// at a time, retrying EINTR and continuing after short writes.
template <typename Call>
bool writeLoop(const char* data, std::size_t size, Call call) {
  std::size_t done = 0;
  while (done < size) {
    long n = call(data + done, size - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Without this a call that keeps taking nothing would loop forever.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until `size` bytes or the end of the file through `call(data, size, done)`.
template <typename Call>
long readLoop(char* data, std::size_t size, Call call) {
  std::size_t done = 0;
  while (done < size) {
    long n = call(data + done, size - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file: with size 10 and calls giving 4, 3 and 0, the result is 7.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

}  // namespace

bool writeAll(int fd, const char* data, std::size_t size) {
  return writeLoop(data, size, [fd](const char* p, std::size_t n, std::size_t) { return os().write(fd, p, n); });
}

bool writeAllAt(int fd, const char* data, std::size_t size, std::int64_t offset) {
  return writeLoop(data, size, [fd, offset](const char* p, std::size_t n, std::size_t done) {
    // Having written 30 bytes from offset 100, the next call writes at 130.
    return os().writeAt(fd, p, n, offset + static_cast<std::int64_t>(done));
  });
}

long readFull(int fd, char* data, std::size_t size) {
  return readLoop(data, size, [fd](char* p, std::size_t n, std::size_t) { return os().read(fd, p, n); });
}

long readFullAt(int fd, char* data, std::size_t size, std::int64_t offset) {
  return readLoop(data, size, [fd, offset](char* p, std::size_t n, std::size_t done) {
    return os().readAt(fd, p, n, offset + static_cast<std::int64_t>(done));
  });
}

int closeChecked(int fd) { return os().close(fd) == 0 ? 0 : errno; }

}  // namespace mg::platform
