// PosixEnv: the Env of POSIX systems (Linux): each descriptor call maps to the
// system call of the same name (posix_env.cpp), the path, stream and process
// calls to the C library's and the system's own (posix_env_paths.cpp,
// posix_file_identity.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/platform/env.hpp"

namespace mg::platform {

// Answers the Env's calls from the kernel and the C library. Descriptor calls such as openAt and
// read hand EINTR and errno back to the caller, while path calls such as changeDirectory retry and
// wrap the errno in a Status. The object has no fields: the creation mask and whether a descriptor
// can be linked directly are remembered in function statics shared by the whole process. Calls not
// overridden here, readStreamLine among them, come from Env.
class PosixEnv final : public Env {
 public:
  // kPathOnly discards the other flags except kNoFollow.
  int openAt(int dirFd, const char* name, unsigned flags, unsigned mode) override;
  int openUnnamed(int dirFd, unsigned mode) override;
  int close(int fd) override;
  int fileInfo(int fd, FileInfo& out) override;
  int entryInfo(int dirFd, const char* name, FileInfo& out) override;
  int fileOwner(int fd, std::uint32_t& user) override;
  long read(int fd, void* buffer, std::size_t size) override;
  long readAt(int fd, void* buffer, std::size_t size, std::int64_t offset) override;
  long write(int fd, const void* data, std::size_t size) override;
  long writeAt(int fd, const void* data, std::size_t size, std::int64_t offset) override;
  int truncate(int fd, std::int64_t size) override;
  int changeOwner(int fd, long user, long group) override;
  int changeMode(int fd, unsigned mode) override;
  int changeAttributes(int fd, std::uint32_t attributes) override;
  int linkOpenFile(int fd, int dirFd, const char* name) override;
  int linkAt(int fromDir, const char* from, int toDir, const char* to) override;
  int renameAt(int fromDir, const char* from, int toDir, const char* to) override;
  int unlinkAt(int dirFd, const char* name) override;
  // A full buffer may hold a cut-off target, so it is doubled and read again: a target of 300
  // bytes fills the first 256, then fits in 512. `dirFd` and `name` count only when `fd` is
  // negative.
  int readLink(int fd, int dirFd, const char* name, std::string& out) override;
  void* openListing(int dirFd) override;
  // Gives 1 for an entry, 0 at the end and -1 on error; errno is cleared first because readdir
  // returns null for both of the last two.
  int nextEntry(void* listing, DirectoryEntry& out) override;
  void closeListing(void* listing) override;
  int mayWrite(int dirFd, const char* name) override;
  int lockFile(int fd, bool wait) override;
  int duplicate(int fd) override;
  int setMark(int fd, const std::string& value) override;
  int readMark(int fd, std::string& out) override;
  int removeMark(int fd) override;
  int removeAtClose(int fd, bool remove) override;
  bool pathAccessible(const char* path) override;
  bool canListDirectory(const char* path) override;
  bool isSymbolicLink(const char* path) override;
  PathProbe probePath(const char* path) override;
  bool probeReadable(const char* path, StreamStatus* status, bool* statusRead) override;
  Status readDirectoryNames(const char* path, std::vector<std::string>& names) override;
  Status currentDirectory(std::string& out) override;
  Status changeDirectory(const char* path) override;
  Status makeDirectory(const char* path) override;
  Status removeDirectory(const char* path) override;
  Status renameEntry(const char* from, const char* to) override;
  Status unlinkFile(const char* path) override;
  Status readFileIdentity(const char* path, FileIdentity& out, bool followLinks) override;
  Status checkDirectoryAccess(const char* path) override;
  std::FILE* openStream(const char* path, const char* mode, Status* status) override;
  Status streamStatus(std::FILE* stream, StreamStatus& out) override;
  int closeStream(std::FILE* stream) override;
  int seekStream(std::FILE* stream, long offset) override;
  std::size_t openFileLimit() override;
  unsigned usableProcessors() override;
  std::uint32_t effectiveUser() override;
  std::uint32_t processId() override;
  unsigned fileCreationMask() override;
  bool systemRandom(std::uint64_t& out) override;
  bool localTime(std::int64_t seconds, std::tm& out) override;
  std::int64_t clockSeconds() override;
  std::string systemInstance() override;
  // The search starts at the last ')' because the command's name may itself hold blanks or
  // parentheses; 19 steps from field 3 then reach field 22. Only ESRCH means the process is gone.
  int processStart(std::uint32_t pid, std::uint64_t& out) override;
  std::int64_t processorTime() override;
  // False also when the file system cannot be asked, so it does not prove that the files are
  // local.
  bool remoteFileSystem(int dirFd) override;
};

}  // namespace mg::platform
