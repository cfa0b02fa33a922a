// Env: the one way from the runtime and the tool to the operating system.
//
// Every call the runtime library and the tool make to the system goes
// through the Env in force, `os()`: descriptors and folders of the write path
// and the walk, paths, streams, the working directory, the process and the
// clock. One implementation per system (posix/posix_env.cpp,
// windows/windows_env.cpp) gives the system's own answers; `systemEnv()` is
// that one. Tests derive from EnvWrapper (env_wrapper.hpp), which forwards
// every call to a target Env, override the calls they want to fail and put
// theirs in force with `EnvOverride`; production code never changes `os()`.
//
// Two conventions, each as the callers want it:
// - The descriptor calls (openAt ... removeAtClose) answer exactly as the
//   system call of the same name does: -1 with errno set on failure. Nothing
//   there retries EINTR or loops over short reads and writes; the callers do
//   (the loops at the end of this header), so a test can hand them an EINTR,
//   a short write or a failing close and watch them cope.
// - The path, stream and process calls answer as os.hpp states (a Status
//   with the path and the system's reason, a null handle, a bare answer to a
//   question); they retry EINTR themselves. os.hpp's functions are these
//   calls on `os()`.
//
// Descriptor arguments follow the *at() family: `dirFd` is a directory
// descriptor, or kWorkingDirectory for the working directory.
// REQUIRES (all calls): every name, path and mode is NUL-terminated and not
// null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/platform/file_identity.hpp"
#include "runtime/platform/file_info.hpp"
#include "runtime/platform/status.hpp"

namespace mg::platform {

// The working directory, as a directory descriptor argument.
extern const int kWorkingDirectory;
// Whether kRemovedAtClose and removeAtClose() do anything on this system.
extern const bool kRemovedAtCloseWorks;

// One name of a directory listing, with the kind the listing itself gives
// (`unknown` where the file system tells nothing; ask entryInfo then).
struct DirectoryEntry {
  enum class Kind : std::uint8_t { unknown, regular, directory, link, other };
  std::string name;
  Kind kind = Kind::unknown;
  std::uint64_t inode = 0;  // as the listing gives it (0: not given)
};

// How a file is opened; each flag maps to the system's own.
enum OpenFlags : unsigned {
  kReadOnly = 1u << 0,
  kWriteOnly = 1u << 1,
  kReadWrite = 1u << 2,
  kCreate = 1u << 3,  // with kExclusive: fail when the name exists
  kExclusive = 1u << 4,
  kNoFollow = 1u << 5,     // a final symbolic link is not followed (ELOOP)
  kNonBlocking = 1u << 6,  // a FIFO opens without waiting for a writer
  kDirectory = 1u << 7,    // only a directory opens (ENOTDIR)
  kPathOnly = 1u << 8,     // a handle on the name itself, for status and link reading
  // With kCreate, where the system can (Windows): the new file goes away when
  // its last handle is closed, the process's end included, from the instant
  // it is made until removeAtClose(fd, false). Nothing elsewhere.
  kRemovedAtClose = 1u << 9,
};

// What one open of a path tells: a directory that can be listed, a file that
// can be read (never a FIFO, whose reading would wait for a writer), or
// neither (see os.hpp's probePath).
enum class PathProbe { listableDirectory, readableFile, neither };

class Env {
 public:
  Env() = default;
  virtual ~Env();
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // ---- Descriptors: -1 and errno, as the system calls ----

  // open/openat; the descriptor is closed on exec.
  virtual int openAt(int dirFd, const char* name, unsigned flags, unsigned mode = 0) = 0;
  // A new regular file without a name in the directory (O_TMPFILE); fails with
  // EOPNOTSUPP (or EISDIR, EINVAL) where the file system has no such files.
  virtual int openUnnamed(int dirFd, unsigned mode) = 0;
  virtual int close(int fd) = 0;
  virtual int fileInfo(int fd, FileInfo& out) = 0;
  // Status of the name itself (a link is not followed).
  virtual int entryInfo(int dirFd, const char* name, FileInfo& out) = 0;
  // The owner of the open file, as FileInfo::user gives it where files carry
  // a user id. Where owners are security descriptors (Windows): 0 for the
  // system or the administrators, effectiveUser() for the user this process
  // runs as, and 2 for anyone else.
  virtual int fileOwner(int fd, std::uint32_t& user) = 0;
  virtual long read(int fd, void* buffer, std::size_t size) = 0;
  virtual long readAt(int fd, void* buffer, std::size_t size, std::int64_t offset) = 0;
  virtual long write(int fd, const void* data, std::size_t size) = 0;
  virtual long writeAt(int fd, const void* data, std::size_t size, std::int64_t offset) = 0;
  virtual int truncate(int fd, std::int64_t size) = 0;
  // fchown; -1 for either id keeps it.
  virtual int changeOwner(int fd, long user, long group) = 0;
  virtual int changeMode(int fd, unsigned mode) = 0;
  // Gives the open file the attribute bits `attributes` (FileInfo::attributes)
  // where the system has them; 0 and nothing done where it has none.
  virtual int changeAttributes(int fd, std::uint32_t attributes) = 0;
  // Gives the open file `fd` the name `name` in `dirFd` (a second link).
  virtual int linkOpenFile(int fd, int dirFd, const char* name) = 0;
  virtual int linkAt(int fromDir, const char* from, int toDir, const char* to) = 0;
  virtual int renameAt(int fromDir, const char* from, int toDir, const char* to) = 0;
  virtual int unlinkAt(int dirFd, const char* name) = 0;
  // The text of the symbolic link open as `fd` (opened with kPathOnly |
  // kNoFollow), or of `name` in `dirFd` when `fd` is -1.
  virtual int readLink(int fd, int dirFd, const char* name, std::string& out) = 0;
  // A listing of the open directory `dirFd` (which stays open and is not
  // moved), read entry by entry: nextEntry gives 1 and the entry, 0 at the
  // end, -1 with errno on a read error. Null with errno when it cannot be
  // listed. Every listing is closed with closeListing.
  virtual void* openListing(int dirFd) = 0;
  virtual int nextEntry(void* listing, DirectoryEntry& out) = 0;
  virtual void closeListing(void* listing) = 0;
  // access(2) relative to a directory: may the real user write the name?
  virtual int mayWrite(int dirFd, const char* name) = 0;
  // An exclusive lock on the open file, held by this open of it (flock on
  // POSIX, LockFileEx on one byte far past any data on Windows) until its
  // last descriptor is closed, or the process ends. Another open of the file
  // cannot take it meanwhile, in this process or any other. With `wait`
  // false, -1 with EWOULDBLOCK when another open holds it.
  virtual int lockFile(int fd, bool wait) = 0;
  // A second descriptor of the same open file (dup): a lock taken through
  // either is held until both are closed.
  virtual int duplicate(int fd) = 0;
  // The program's own mark on an open file: an extended attribute that, for
  // a process running as root, only a privileged process can set or read
  // ("trusted." names), and for any other user, one on the user's own files
  // ("user." names). -1 with EOPNOTSUPP (or EPERM) where the file system or
  // the system has no such marks; readMark gives ENODATA for an unmarked file.
  virtual int setMark(int fd, const std::string& value) = 0;
  virtual int readMark(int fd, std::string& out) = 0;
  virtual int removeMark(int fd) = 0;
  // Where the system can (Windows), the file open as `fd` goes away when its
  // last handle is closed, the process's end included, until this is called
  // again with `remove` false (see kRemovedAtClose). -1 with EOPNOTSUPP
  // elsewhere.
  // REQUIRES: `fd` was opened with kCreate.
  virtual int removeAtClose(int fd, bool remove) = 0;

  // ---- Paths, as os.hpp states each ----

  virtual bool pathAccessible(const char* path) = 0;
  virtual bool canListDirectory(const char* path) = 0;
  virtual bool isSymbolicLink(const char* path) = 0;
  virtual PathProbe probePath(const char* path) = 0;
  virtual bool probeReadable(const char* path, StreamStatus* status, bool* statusRead) = 0;
  virtual Status readDirectoryNames(const char* path, std::vector<std::string>& names) = 0;
  virtual Status currentDirectory(std::string& out) = 0;
  virtual Status changeDirectory(const char* path) = 0;
  virtual Status makeDirectory(const char* path) = 0;
  virtual Status removeDirectory(const char* path) = 0;
  virtual Status renameEntry(const char* from, const char* to) = 0;
  virtual Status unlinkFile(const char* path) = 0;
  // As file_identity.hpp states.
  virtual Status readFileIdentity(const char* path, FileIdentity& out, bool followLinks) = 0;
  virtual Status checkDirectoryAccess(const char* path) = 0;

  // ---- Streams, as os.hpp states each ----

  virtual std::FILE* openStream(const char* path, const char* mode, Status* status) = 0;
  virtual Status streamStatus(std::FILE* stream, StreamStatus& out) = 0;
  // Reading and writing an open stream is the same on every system
  // (stdio_streams.hpp): these three do that unless an Env changes them.
  virtual int readStreamLine(std::FILE* stream, char* buffer, int capacity);
  virtual std::size_t readStream(std::FILE* stream, char* buffer, std::size_t size);
  virtual bool writeStream(std::FILE* stream, const char* data, std::size_t size);
  virtual int closeStream(std::FILE* stream) = 0;
  virtual int seekStream(std::FILE* stream, long offset) = 0;

  // ---- The process and the clock, as os.hpp states each ----

  virtual std::size_t openFileLimit() = 0;
  virtual unsigned usableProcessors() = 0;
  virtual std::uint32_t effectiveUser() = 0;
  virtual std::uint32_t processId() = 0;
  virtual unsigned fileCreationMask() = 0;
  virtual bool systemRandom(std::uint64_t& out) = 0;
  virtual bool localTime(std::int64_t seconds, std::tm& out) = 0;
  virtual std::int64_t clockSeconds() = 0;

  // ---- Whether a process still runs, where the system can tell ----

  // Names this boot of this machine and the process ids this process sees:
  // two processes that give the same text see the same process under the
  // same id. "" where the system cannot say (the default).
  virtual std::string systemInstance();
  // When the process `pid` of that instance started, in the system's own
  // units, in `out`: 0; -1 with ESRCH when no such process runs, another
  // errno when it cannot be told (ENOSYS, the default).
  virtual int processStart(std::uint32_t pid, std::uint64_t& out);
  // The processor time the process has used so far, all its threads, user
  // and system, in nanoseconds; -1 where it cannot be told.
  virtual std::int64_t processorTime() = 0;
  // Whether the open folder `dirFd` lies on a file system reached over a
  // network or served by a program (NFS, SMB, FUSE and the like), where any
  // call may wait long; false where it cannot be told.
  virtual bool remoteFileSystem(int dirFd) = 0;
};

// This system's own Env: made once and never destroyed, so calls made while
// the program exits still find it.
Env& systemEnv();

// The Env in force: systemEnv() unless a test has put another in force.
Env& os();

// Puts `env` in force for the lifetime of the object, then the previous one
// again.
class EnvOverride {
 public:
  explicit EnvOverride(Env& env);
  ~EnvOverride();
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  Env* previous_;
};

// ---- Loops over the descriptor calls, as every caller wants them ----

// Every name of the open directory `dirFd` but "." and "..", in the system's
// order. Fails (with the system's errno) when the directory cannot be read to
// its end: a listing cut short would silently hide entries.
int listDirectory(int dirFd, std::vector<DirectoryEntry>& out);

// Retries EINTR.
int openRetrying(int dirFd, const char* name, unsigned flags, unsigned mode = 0);
// Writes all `size` bytes, retrying EINTR and continuing after short writes;
// false with errno set otherwise (EIO when the system took nothing).
bool writeAll(int fd, const char* data, std::size_t size);
bool writeAllAt(int fd, const char* data, std::size_t size, std::int64_t offset);
// Reads until `size` bytes or the end of the file; the count, or -1.
long readFull(int fd, char* data, std::size_t size);
long readFullAt(int fd, char* data, std::size_t size, std::int64_t offset);
// close(), its error returned (0 when it closed cleanly). A close that the
// system interrupted has still released the descriptor, so it is not retried.
int closeChecked(int fd);

}  // namespace mg::platform
