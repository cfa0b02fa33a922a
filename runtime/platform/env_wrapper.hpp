// EnvWrapper: an Env that forwards every call to a target Env.
//
// The base of every Env that changes a few calls and leaves the rest alone: a
// test derives from it, overrides the calls it wants to fail or disturb,
// calls the base (EnvWrapper::openAt ...) for what it lets through, and puts
// its Env in force with EnvOverride. Without a target named, the target is
// this system's own Env.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/platform/env.hpp"

namespace mg::platform {

// Passes each call straight to the same method of the target, leaving arguments, results and errno
// as they are. It goes through its own pointer and not through os(), so a wrapper that is itself
// in force does not call itself again. Wrappers can be stacked, since the target may be another
// wrapper. Calls the target makes on its own methods stay with the target and do not come back to
// overrides in a derived class.
class EnvWrapper : public Env {
 public:
  // Takes systemEnv() and not os(), so a wrapper made while another Env is in force bypasses that
  // Env. To stack on it, pass it to the other constructor.
  EnvWrapper() : EnvWrapper(systemEnv()) {}
  // The target is borrowed: it must outlive this object, and must not lead back to it, or the
  // first forwarded call would recurse without end.
  explicit EnvWrapper(Env& target) : target_(&target) {}

  // The Env every call is forwarded to.
  Env& target() const { return *target_; }

  // Default arguments follow the static type of the object, so the default mode is repeated here
  // for calls made through an EnvWrapper.
  int openAt(int dirFd, const char* name, unsigned flags, unsigned mode = 0) override {
    return target_->openAt(dirFd, name, flags, mode);
  }
  int openUnnamed(int dirFd, unsigned mode) override { return target_->openUnnamed(dirFd, mode); }
  // Nothing here tracks descriptors. An override that reports a failure without calling the base
  // leaves the target's descriptor open.
  int close(int fd) override { return target_->close(fd); }
  int fileInfo(int fd, FileInfo& out) override { return target_->fileInfo(fd, out); }
  int entryInfo(int dirFd, const char* name, FileInfo& out) override { return target_->entryInfo(dirFd, name, out); }
  int fileOwner(int fd, std::uint32_t& user) override { return target_->fileOwner(fd, user); }
  // readFull() comes through here once per round, so an override that gives one byte at a time
  // makes a 4-byte readFull() call it four times. Positioned reads use readAt() and need an
  // override of their own.
  long read(int fd, void* buffer, std::size_t size) override { return target_->read(fd, buffer, size); }
  long readAt(int fd, void* buffer, std::size_t size, std::int64_t offset) override {
    return target_->readAt(fd, buffer, size, offset);
  }
  // What an override returns steers writeAll(): a short count makes it continue with the rest, 0
  // ends it with EIO, and -1 with EINTR makes it try again. An override that gives EINTR every
  // time would therefore keep writeAll() looping forever; let a later call through.
  long write(int fd, const void* data, std::size_t size) override { return target_->write(fd, data, size); }
  long writeAt(int fd, const void* data, std::size_t size, std::int64_t offset) override {
    return target_->writeAt(fd, data, size, offset);
  }
  int truncate(int fd, std::int64_t size) override { return target_->truncate(fd, size); }
  int changeOwner(int fd, long user, long group) override { return target_->changeOwner(fd, user, group); }
  int changeMode(int fd, unsigned mode) override { return target_->changeMode(fd, mode); }
  int changeAttributes(int fd, std::uint32_t attributes) override { return target_->changeAttributes(fd, attributes); }
  int linkOpenFile(int fd, int dirFd, const char* name) override { return target_->linkOpenFile(fd, dirFd, name); }
  int linkAt(int fromDir, const char* from, int toDir, const char* to) override {
    return target_->linkAt(fromDir, from, toDir, to);
  }
  int renameAt(int fromDir, const char* from, int toDir, const char* to) override {
    return target_->renameAt(fromDir, from, toDir, to);
  }
  int unlinkAt(int dirFd, const char* name) override { return target_->unlinkAt(dirFd, name); }
  int readLink(int fd, int dirFd, const char* name, std::string& out) override {
    return target_->readLink(fd, dirFd, name, out);
  }
  // The handle belongs to the target and means something only to its nextEntry() and
  // closeListing(). An override that returns a handle of its own must override those two as well.
  void* openListing(int dirFd) override { return target_->openListing(dirFd); }
  // An override that fails here should set errno along with -1: listDirectory() then drops the
  // names gathered so far and passes that errno on.
  int nextEntry(void* listing, DirectoryEntry& out) override { return target_->nextEntry(listing, out); }
  void closeListing(void* listing) override { target_->closeListing(listing); }
  int mayWrite(int dirFd, const char* name) override { return target_->mayWrite(dirFd, name); }
  int lockFile(int fd, bool wait) override { return target_->lockFile(fd, wait); }
  int duplicate(int fd) override { return target_->duplicate(fd); }
  int setMark(int fd, const std::string& value) override { return target_->setMark(fd, value); }
  int readMark(int fd, std::string& out) override { return target_->readMark(fd, out); }
  int removeMark(int fd) override { return target_->removeMark(fd); }
  int removeAtClose(int fd, bool remove) override { return target_->removeAtClose(fd, remove); }
  bool pathAccessible(const char* path) override { return target_->pathAccessible(path); }
  bool canListDirectory(const char* path) override { return target_->canListDirectory(path); }
  bool isSymbolicLink(const char* path) override { return target_->isSymbolicLink(path); }
  PathProbe probePath(const char* path) override { return target_->probePath(path); }
  bool probeReadable(const char* path, StreamStatus* status, bool* statusRead) override {
    return target_->probeReadable(path, status, statusRead);
  }
  Status readDirectoryNames(const char* path, std::vector<std::string>& names) override {
    return target_->readDirectoryNames(path, names);
  }
  Status currentDirectory(std::string& out) override { return target_->currentDirectory(out); }
  Status changeDirectory(const char* path) override { return target_->changeDirectory(path); }
  Status makeDirectory(const char* path) override { return target_->makeDirectory(path); }
  Status removeDirectory(const char* path) override { return target_->removeDirectory(path); }
  Status renameEntry(const char* from, const char* to) override { return target_->renameEntry(from, to); }
  Status unlinkFile(const char* path) override { return target_->unlinkFile(path); }
  Status readFileIdentity(const char* path, FileIdentity& out, bool followLinks) override {
    return target_->readFileIdentity(path, out, followLinks);
  }
  Status checkDirectoryAccess(const char* path) override { return target_->checkDirectoryAccess(path); }
  std::FILE* openStream(const char* path, const char* mode, Status* status) override {
    return target_->openStream(path, mode, status);
  }
  Status streamStatus(std::FILE* stream, StreamStatus& out) override { return target_->streamStatus(stream, out); }
  // Env already has bodies for this call and the next two, so the class would still compile
  // without these overrides, but the target's own versions would then be skipped. The same holds
  // for any method with a default body added to Env later; a pure virtual one left out would
  // instead make this class abstract.
  int readStreamLine(std::FILE* stream, char* buffer, int capacity) override {
    return target_->readStreamLine(stream, buffer, capacity);
  }
  std::size_t readStream(std::FILE* stream, char* buffer, std::size_t size) override {
    return target_->readStream(stream, buffer, size);
  }
  bool writeStream(std::FILE* stream, const char* data, std::size_t size) override {
    return target_->writeStream(stream, data, size);
  }
  int closeStream(std::FILE* stream) override { return target_->closeStream(stream); }
  int seekStream(std::FILE* stream, long offset) override { return target_->seekStream(stream, offset); }
  std::size_t openFileLimit() override { return target_->openFileLimit(); }
  unsigned usableProcessors() override { return target_->usableProcessors(); }
  std::uint32_t effectiveUser() override { return target_->effectiveUser(); }
  std::uint32_t processId() override { return target_->processId(); }
  unsigned fileCreationMask() override { return target_->fileCreationMask(); }
  bool systemRandom(std::uint64_t& out) override { return target_->systemRandom(out); }
  bool localTime(std::int64_t seconds, std::tm& out) override { return target_->localTime(seconds, out); }
  std::int64_t clockSeconds() override { return target_->clockSeconds(); }
  // Forwarded although Env has a default for this and processStart(): the inherited ones would
  // answer "" and ENOSYS even when the target can tell.
  std::string systemInstance() override { return target_->systemInstance(); }
  int processStart(std::uint32_t pid, std::uint64_t& out) override { return target_->processStart(pid, out); }
  std::int64_t processorTime() override { return target_->processorTime(); }
  bool remoteFileSystem(int dirFd) override { return target_->remoteFileSystem(dirFd); }

 private:
  // Not owned, and never null, since it is set from a reference.
  Env* target_;
};

}  // namespace mg::platform
