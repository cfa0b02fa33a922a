// The calls of os.hpp and file_identity.hpp, each the call of the same name
// on the Env in force: the same on every system.
#include "runtime/platform/os.hpp"

#include "runtime/platform/env.hpp"
#include "runtime/platform/file_identity.hpp"

namespace mg::platform {

// Forwards each system question to the Env that os() returns, looked up anew at every call, so
// replacing the Env takes effect at the next call. Nothing is cached, checked or converted on the
// way, so results and failures reach the caller as the Env gave them. sameFile stands apart: it
// compares two identities already read, typically by readFileIdentity, and asks the system
// nothing.
bool pathAccessible(const char* path) { return os().pathAccessible(path); }

bool canListDirectory(const char* path) { return os().canListDirectory(path); }

bool isSymbolicLink(const char* path) { return os().isSymbolicLink(path); }

PathProbe probePath(const char* path) { return os().probePath(path); }

// Under PosixEnv a false answer leaves both outputs unwritten. If the file opened but its status
// could not be read, the answer is still true, with `*status` zeroed and `*statusRead` false.
bool probeReadable(const char* path, StreamStatus* status, bool* statusRead) {
  return os().probeReadable(path, status, statusRead);
}

// PosixEnv replaces what `names` held. An error midway empties it, but a directory that cannot be
// opened leaves it as it was.
Status readDirectoryNames(const char* path, std::vector<std::string>& names) {
  return os().readDirectoryNames(path, names);
}

Status currentDirectory(std::string& out) { return os().currentDirectory(out); }

Status changeDirectory(const char* path) { return os().changeDirectory(path); }

Status makeDirectory(const char* path) { return os().makeDirectory(path); }

Status removeDirectory(const char* path) { return os().removeDirectory(path); }

Status renameEntry(const char* from, const char* to) { return os().renameEntry(from, to); }

Status unlinkFile(const char* path) { return os().unlinkFile(path); }

Status readFileIdentity(const char* path, FileIdentity& out, bool followLinks) {
  return os().readFileIdentity(path, out, followLinks);
}

// Inode numbers repeat across devices, so both must match: inode 42 on devices 1 and 2 is two
// files, while two hard links to one file compare equal.
bool sameFile(const FileIdentity& a, const FileIdentity& b) { return a.device == b.device && a.inode == b.inode; }

Status checkDirectoryAccess(const char* path) { return os().checkDirectoryAccess(path); }

// PosixEnv writes `*status` only on failure, so test the returned pointer.
std::FILE* openStream(const char* path, const char* mode, Status* status) {
  return os().openStream(path, mode, status);
}

Status streamStatus(std::FILE* stream, StreamStatus& out) { return os().streamStatus(stream, out); }

int readStreamLine(std::FILE* stream, char* buffer, int capacity) {
  return os().readStreamLine(stream, buffer, capacity);
}

std::size_t readStream(std::FILE* stream, char* buffer, std::size_t size) {
  return os().readStream(stream, buffer, size);
}

bool writeStream(std::FILE* stream, const char* data, std::size_t size) { return os().writeStream(stream, data, size); }

int closeStream(std::FILE* stream) { return os().closeStream(stream); }

int seekStream(std::FILE* stream, long offset) { return os().seekStream(stream, offset); }

std::size_t openFileLimit() { return os().openFileLimit(); }

unsigned usableProcessors() { return os().usableProcessors(); }

std::uint32_t effectiveUser() { return os().effectiveUser(); }

std::uint32_t processId() { return os().processId(); }

unsigned fileCreationMask() { return os().fileCreationMask(); }

bool systemRandom(std::uint64_t& out) { return os().systemRandom(out); }

bool localTime(std::int64_t seconds, std::tm& out) { return os().localTime(seconds, out); }

std::int64_t clockSeconds() { return os().clockSeconds(); }

}  // namespace mg::platform
