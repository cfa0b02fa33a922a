#include "runtime/platform/file_replacer.hpp"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/platform/journal.hpp"
#include "runtime/platform/os.hpp"
#include "runtime/platform/temporary_files.hpp"

namespace mg::platform {

namespace {

constexpr std::size_t kBufferSize = 1 << 18;
// Links followed one after another before the chain counts as a loop.
constexpr int kMaxHops = 16;

constexpr const char kNotRegular[] = "not a regular file";
constexpr const char kOtherOwner[] = "link to a file of another owner";
constexpr const char kLinkNotFollowed[] = "symbolic link not followed";
constexpr const char kReplacedDuringRun[] = "file replaced during the run";

// Write buffers are lent to replacers and come back when they are done: a
// fresh buffer per file would cost an allocation and page faults for every
// small page, while each replacer still has a buffer of its own.
std::mutex poolMutex;
std::vector<char*>& pool() {
  static std::vector<char*>* const buffers = new std::vector<char*>();
  return *buffers;
}

char* borrowBuffer() {
  {
    std::lock_guard<std::mutex> lock(poolMutex);
    if (!pool().empty()) {
      char* buffer = pool().back();
      pool().pop_back();
      return buffer;
    }
  }
  return new char[kBufferSize];
}

void returnBuffer(char* buffer) {
  if (buffer == nullptr) return;
  std::lock_guard<std::mutex> lock(poolMutex);
  pool().push_back(buffer);
}

}  // namespace

FileReplacer::~FileReplacer() {
  abandon();
  returnBuffer(buffer_);
}

bool FileReplacer::fail(int error) {
  status_ = Status::systemError(error);
  const std::string strayed = abandon();
  // A temporary file that could not be removed (its folder was locked
  // meanwhile, say) is named, so the user can find it.
  if (!strayed.empty()) status_.addNote("temporary file " + strayed + " left behind");
  if (problem_ == Problem::none) problem_ = Problem::system;
  return false;
}

// Leaves the replacer as it is (the caller still holds what it opened) and
// records why it cannot go on.
bool FileReplacer::refuse(Problem problem, Status status) {
  problem_ = problem;
  status_ = std::move(status);
  return false;
}

void FileReplacer::closeFolder() {
  if (ownsDir_ && dirFd_ >= 0) os().close(dirFd_);
  dirFd_ = -1;
  ownsDir_ = false;
}

std::string FileReplacer::abandon() {
  std::string strayed;
  if (tempFd_ >= 0) {
    // An unnamed temporary file goes with its descriptor.
    os().close(tempFd_);
    tempFd_ = -1;
  }
  if (!tempName_.empty()) {
    if (os().unlinkAt(dirFd_, tempName_.c_str()) != 0 && errno != ENOENT) strayed = tempName_;
    unregisterTemporary(tempSlot_);
    tempSlot_ = -1;
    tempName_.clear();
  }
  // The lock goes with the name, not before it.
  if (holdFd_ >= 0) {
    os().close(holdFd_);
    holdFd_ = -1;
  }
  removedAtClose_ = false;
  tempKnown_ = false;
  if (fd_ >= 0) {
    os().close(fd_);
    fd_ = -1;
  }
  closeFolder();
  opened_ = false;
  active_ = false;
  buffered_ = 0;
  return strayed;
}

bool FileReplacer::examine(const char* path) {
  abandon();
  restored_ = false;
  problem_ = Problem::none;
  status_ = {};
  // The folder is everything up to the last separator; a folder that is a
  // root ("/", "C:\\") or a bare drive ("C:", which would mean that drive's
  // working directory) keeps its separator.
  const char* slash = std::strrchr(path, '/');
  if (kPathSeparator != '/') {
    const char* other = std::strrchr(path, kPathSeparator);
    if (other != nullptr && (slash == nullptr || other > slash)) slash = other;
  }
  if (slash == nullptr) return openAt(kWorkingDirectory, path);
  std::string folder(path, static_cast<std::size_t>(slash - path));
  if (folder.empty() || folder.back() == ':') folder += *slash;
  int dir = openRetrying(kWorkingDirectory, folder.c_str(), kReadOnly | kDirectory);
  if (dir < 0) return fail(errno);
  if (!openInFolder(dir, slash + 1, 0, false, 0)) {
    if (dirFd_ != dir) os().close(dir);
    return false;
  }
  // The replacer holds the folder from now on.
  if (dirFd_ == dir) {
    ownsDir_ = true;
  } else {
    os().close(dir);  // the file was reached through a link; its own folder is held
  }
  opened_ = true;
  return restoreInterrupted();
}

bool FileReplacer::openAt(int dirFd, const char* name, bool restore) {
  abandon();
  restored_ = false;
  problem_ = Problem::none;
  status_ = {};
  if (!openInFolder(dirFd, name, 0, false, 0)) return false;
  opened_ = true;
  return !restore || restoreInterrupted();
}

bool FileReplacer::restoreInterrupted() {
  // A file with several links may have been left half rewritten by a killed
  // run: its journal beside it puts the old content back before anyone reads
  // it. A journal that does not prove itself keeps the file from being
  // touched at all.
  if (!opened_ || original_.links <= 1) return opened_;
  const std::string journal = journalNameFor(original_);
  FileInfo found;
  if (os().entryInfo(dirFd_, journal.c_str(), found) != 0) {
    // Only a journal known to be absent lets the file be read as it is.
    if (errno == ENOENT) return true;
    const int error = errno;
    abandon();
    return refuse(Problem::system, Status::systemError(error));
  }
  std::string recorded, why;
  const JournalOutcome outcome = recoverJournal(dirFd_, journal, recorded, why);
  FileInfo now, named;
  if (outcome == JournalOutcome::live) {
    // Gone meanwhile: whoever held it has finished with the file, which is
    // read as they left it. Still there: another run rewrites the file now.
    if (os().entryInfo(dirFd_, journal.c_str(), found) != 0 && errno == ENOENT && os().fileInfo(fd_, now) == 0) {
      original_ = now;
      return true;
    }
    abandon();
    return refuse(Problem::system, Status::refusal("its journal " + journal + " is in use by another run"));
  }
  // A journal may record another name of this very file in this folder (a
  // hard link); it restored this file only when that name is this file.
  const bool ours = outcome == JournalOutcome::restored &&
                    (recorded == name_ || (os().entryInfo(dirFd_, recorded.c_str(), named) == 0 && named.regular() &&
                                           named.sameFile(original_)));
  if (!ours) {
    abandon();
    return refuse(Problem::system, Status::refusal("its journal " + journal + " was left alone: " +
                                                   (why.empty() ? "made for another name" : why)));
  }
  if (os().fileInfo(fd_, now) != 0) return fail(errno);
  original_ = now;
  restored_ = true;
  return true;
}

bool FileReplacer::openInFolder(int dirFd, const char* name, int hops, bool viaLink, std::uint32_t linkOwner) {
  if (name[0] == '\0') return refuse(Problem::directory, Status::refusal(kNotRegular));
  if (viaLink) return openLinkTarget(dirFd, name, hops, linkOwner);
  int fd = openRetrying(dirFd, name, kReadOnly | kNoFollow | kNonBlocking);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) return followLink(dirFd, name, hops, viaLink, linkOwner);
    const Problem problem = error == EISDIR                       ? Problem::directory
                            : error == ENOENT || error == ENOTDIR ? Problem::missing
                                                                  : Problem::system;
    return refuse(problem, Status::systemError(error));
  }
  FileInfo info;
  if (os().fileInfo(fd, info) != 0) {
    const int error = errno;
    os().close(fd);
    return refuse(Problem::system, Status::systemError(error));
  }
  if (!info.regular()) {
    os().close(fd);
    return refuse(info.directory() ? Problem::directory : Problem::notRegular, Status::refusal(kNotRegular));
  }
  adopt(dirFd, name, fd, info);
  return true;
}

void FileReplacer::adopt(int dirFd, const char* name, int fd, const FileInfo& info) {
  fd_ = fd;
  original_ = info;
  name_ = name;
  if (dirFd_ < 0) {
    dirFd_ = dirFd;  // borrowed from the caller
    ownsDir_ = false;
  }
}

bool FileReplacer::openLinkTarget(int dirFd, const char* name, int hops, std::uint32_t linkOwner) {
  // What a link leads to is known before it is opened for reading: the
  // target is reached as a handle on the name alone, which opens nothing
  // (a FIFO's writer is not released, a device not woken), and its owner and
  // type are read there. Only a regular file of the link's owner is then
  // opened, by the same name in the same held folder, and must be the very
  // file looked at. In between, only someone who may write that folder can
  // put another file there, and only one they could open themselves: their
  // own, a link (not followed), or a hard link to a file the system lets
  // them link (fs.protected_hardlinks: one they may read and write).
  int pathFd = openRetrying(dirFd, name, kPathOnly | kNoFollow);
  if (pathFd < 0) {
    const int error = errno;
    const Problem problem = error == ENOENT || error == ENOTDIR ? Problem::missing : Problem::system;
    return refuse(problem, Status::systemError(error));
  }
  FileInfo seen;
  if (os().fileInfo(pathFd, seen) != 0) {
    const int error = errno;
    os().close(pathFd);
    return refuse(Problem::system, Status::systemError(error));
  }
  os().close(pathFd);
  if (seen.symbolicLink()) return followLink(dirFd, name, hops, true, linkOwner);
  // A folder is no page at all, whoever owns it; anything else of another
  // owner is refused as such, whatever it is.
  if (seen.directory()) return refuse(Problem::directory, Status::refusal(kNotRegular));
  if (seen.user != linkOwner) return refuse(Problem::otherOwner, Status::refusal(kOtherOwner));
  if (!seen.regular()) return refuse(Problem::notRegular, Status::refusal(kNotRegular));
  int fd = openRetrying(dirFd, name, kReadOnly | kNoFollow | kNonBlocking);
  if (fd < 0) {
    const int error = errno;
    // A link put in its place meanwhile is a swap, as any other.
    if (error == ELOOP) return refuse(Problem::system, Status::systemError(EAGAIN));
    const Problem problem = error == ENOENT || error == ENOTDIR ? Problem::missing : Problem::system;
    return refuse(problem, Status::systemError(error));
  }
  FileInfo info;
  if (os().fileInfo(fd, info) != 0) {
    const int error = errno;
    os().close(fd);
    return refuse(Problem::system, Status::systemError(error));
  }
  if (!info.sameFile(seen) || !info.regular() || info.user != linkOwner) {
    os().close(fd);
    return refuse(Problem::system, Status::failure(EAGAIN, kReplacedDuringRun));
  }
  adopt(dirFd, name, fd, info);
  return true;
}

bool FileReplacer::followLink(int dirFd, const char* name, int hops, bool viaLink, std::uint32_t linkOwner) {
  if (hops >= kMaxHops) return refuse(Problem::system, Status::systemError(ELOOP));
  if (!kFilesHaveOwners) return refuse(Problem::otherOwner, Status::refusal(kLinkNotFollowed));
  // The link itself is held while its text is read, so owner and text belong
  // to one and the same link.
  int linkFd = openRetrying(dirFd, name, kPathOnly | kNoFollow);
  if (linkFd < 0) return refuse(errno == ENOENT ? Problem::missing : Problem::system, Status::systemError(errno));
  FileInfo link;
  std::string target;
  const bool read =
      os().fileInfo(linkFd, link) == 0 && link.symbolicLink() && os().readLink(linkFd, -1, nullptr, target) == 0;
  const int error = errno;
  os().close(linkFd);
  // A name that is no link any more was swapped between the open that met
  // ELOOP and this one: that race is reported as EAGAIN.
  if (!read) return refuse(Problem::system, Status::systemError(link.symbolicLink() ? error : EAGAIN));
  if (viaLink && link.user != linkOwner) return refuse(Problem::otherOwner, Status::refusal(kOtherOwner));
  if (target.empty() || target.back() == '/') return refuse(Problem::directory, Status::refusal(kNotRegular));
  std::string::size_type slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base == "." || base == "..") return refuse(Problem::directory, Status::refusal(kNotRegular));
  if (slash == std::string::npos) return openInFolder(dirFd, base.c_str(), hops + 1, true, link.user);

  // The folder part may pass through further links (the rule is on the
  // file); the folder found is then held, so nothing swapped later counts.
  std::string folder = slash == 0 ? "/" : target.substr(0, slash);
  int start = folder[0] == '/' ? kWorkingDirectory : dirFd;
  int folderFd = openRetrying(start, folder.c_str(), kReadOnly | kDirectory);
  if (folderFd < 0) {
    return refuse(errno == ENOENT || errno == ENOTDIR ? Problem::missing : Problem::system, Status::systemError(errno));
  }
  const int previousDir = dirFd_;
  const bool previousOwns = ownsDir_;
  dirFd_ = folderFd;
  ownsDir_ = true;
  if (openInFolder(folderFd, base.c_str(), hops + 1, true, link.user)) {
    if (previousOwns && previousDir >= 0 && previousDir != folderFd) os().close(previousDir);
    return true;
  }
  if (dirFd_ == folderFd) {
    os().close(folderFd);
    dirFd_ = previousDir;
    ownsDir_ = previousOwns;
  }
  return false;
}

bool FileReplacer::begin() {
  if (!opened_ || active_) return false;
  // The folder may be writable while the file is not: the file decides.
  // Root may write any file, so only others need to ask. Who the process
  // is was asked once for the run (runIdentity()).
  root_ = runIdentity().root;
  if (!root_ && os().mayWrite(dirFd_, name_.c_str()) != 0) return fail(errno);

  // The file is made with the original's permission bits where the umask lets
  // them through, which spares a change of mode on the common path. Where the
  // file system allows, it has no name at all until the commit: a run killed
  // or stopped while writing then leaves nothing.
  const unsigned wanted = original_.mode & 0777;
  int fd = os().openUnnamed(dirFd_, wanted);
  if (fd >= 0) {
    tempFd_ = fd;
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    std::string name;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      name = temporaryName();
      const CleanupSignalsHeld held;
      fd = openRetrying(dirFd_, name.c_str(), kReadWrite | kCreate | kExclusive | kNoFollow | kRemovedAtClose, wanted);
      if (fd >= 0) {
        tempSlot_ = registerTemporary(dirFd_, name);
      } else if (errno != EEXIST) {
        return fail(errno);
      }
    }
    if (fd < 0) return fail(EEXIST);
    tempFd_ = fd;
    tempName_ = std::move(name);
    // Named for the whole write: where the system can, the file goes with
    // the process until the commit (kRemovedAtClose); elsewhere its name or
    // its mark proves it, so that the next run can tell it a leftover.
    removedAtClose_ = kRemovedAtCloseWorks;
    if (!removedAtClose_) markTemporary(true);
  } else {
    return fail(errno);
  }
  createdMode_ = wanted & ~fileCreationMask();
  if (buffer_ == nullptr) buffer_ = borrowBuffer();
  buffered_ = 0;
  active_ = true;
  return true;
}

void FileReplacer::markTemporary(bool named) {
  // The one look at the temporary file: its identity for the mark, and its
  // owner and mode, so that only what differs from the page's is changed.
  tempKnown_ = os().fileInfo(tempFd_, temp_) == 0;
  if (!tempKnown_) return;
  // Where the run is proven, the name the file gets (temporaryName()) carries
  // the run and proves it the program's: nothing more is needed, neither a
  // mark nor a lock, and the page never gets a mark to take off again.
  if (runIdentity().proven) return;
  // A named file is locked before it is marked: a run that finds it marked
  // and unlocked may take it for a leftover. An unnamed one is seen by nobody
  // yet, and is marked first, so that where files take no mark nothing more
  // is asked for.
  const std::string mark = temporaryMark(temp_);
  if (!named && os().setMark(tempFd_, mark) != 0) return;
  // The lock is held by a second descriptor too, which outlives the close
  // that checks the temporary file before the rename.
  int hold = -1;
  if (os().lockFile(tempFd_, true) == 0) hold = os().duplicate(tempFd_);
  if (hold >= 0 && (!named || os().setMark(tempFd_, mark) == 0)) {
    holdFd_ = hold;
    return;
  }
  // Unlocked, it must not pass for a leftover.
  if (hold >= 0) os().close(hold);
  if (!named) (void)os().removeMark(tempFd_);
}

bool FileReplacer::nameTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporaryName();
    // A signal that ends the program between the link and its registration
    // would leave the name behind unseen by the cleanup handler.
    const CleanupSignalsHeld held;
    if (os().linkOpenFile(tempFd_, dirFd_, name.c_str()) == 0) {
      tempSlot_ = registerTemporary(dirFd_, name);
      tempName_ = std::move(name);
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
    // What is buffered goes first, so the bytes stay in order.
    if (!flushBuffer()) return false;
    if (!writeAll(tempFd_, data, size)) return fail(errno);
    return true;
  }
  if (buffered_ + size > kBufferSize && !flushBuffer()) return false;
  std::memcpy(buffer_ + buffered_, data, size);
  buffered_ += size;
  return true;
}

namespace {

// Whether the open files `a` and `b` hold the same `size` bytes, `b` having
// no more than those.
bool sameBytes(int a, int b, std::int64_t size) {
  FileInfo info;
  if (os().fileInfo(b, info) != 0 || info.size != size) return false;
  constexpr std::size_t kChunk = std::size_t{16} * 1024;
  std::vector<char> one(kChunk), other(kChunk);
  for (std::int64_t at = 0; at < size;) {
    const long n = readFullAt(a, one.data(), kChunk, at);
    if (n <= 0 || readFullAt(b, other.data(), kChunk, at) != n || std::memcmp(one.data(), other.data(), n) != 0)
      return false;
    at += n;
  }
  return true;
}

// The attributes of the new file `fd` replacing the file `page`: the page's,
// with the archive bit set when the content changed, so that a backup of the
// changed files takes it; a page written again as it was keeps the bit as it
// had it. Only a page without the bit is compared.
std::uint32_t attributesAfter(int page, int fd, const FileInfo& original) {
  const std::uint32_t attributes = original.attributes;
  if ((attributes & kArchiveAttribute) != 0 || sameBytes(page, fd, original.size)) return attributes;
  return attributes | kArchiveAttribute;
}

}  // namespace

bool FileReplacer::keepOwnerAndMode(int fd) {
  // What the temporary file was made with is known from its one look
  // (markTemporary); only what differs from the page is changed.
  const bool sameUser = tempKnown_ && temp_.user == original_.user;
  const bool sameGroup = tempKnown_ && temp_.group == original_.group;
  if (root_) {
    if ((!sameUser || !sameGroup) && os().changeOwner(fd, original_.user, original_.group) != 0) return fail(errno);
  } else if (!sameGroup) {
    // Any member of the file's group may give it back its group; one who is
    // not keeps their own, as a new file of theirs would have.
    (void)os().changeOwner(fd, -1, original_.group);
  }
  // After the owner: changing the owner may clear the set-id bits, which the
  // new file never has at its creation anyway.
  const unsigned made = tempKnown_ ? temp_.mode & 07777 : createdMode_;
  if (made != (original_.mode & 07777) && os().changeMode(fd, original_.mode & 07777) != 0) return fail(errno);
  if (original_.attributes != 0 && os().changeAttributes(fd, attributesAfter(fd_, fd, original_)) != 0)
    return fail(errno);
  return true;
}

namespace {

// Writes the bytes of the file `from` over those of `to` from offset 0 and
// cuts `to` to their length, through `buffer` (`size` bytes): 0, or the
// error that stopped it (`to` then holds any mix of old and new bytes).
int copyOver(int from, int to, char* buffer, std::size_t size) {
  FileInfo source;
  if (os().fileInfo(from, source) != 0) return errno;
  const std::int64_t newSize = source.size;
  for (std::int64_t offset = 0; offset < newSize;) {
    const long n = readFullAt(from, buffer, size, offset);
    if (n <= 0) return n < 0 ? errno : EIO;
    if (!writeAllAt(to, buffer, static_cast<std::size_t>(n), offset)) return errno;
    offset += n;
  }
  if (os().truncate(to, newSize) != 0) return errno;
  return 0;
}

// Opens `name` in `dirFd` again and, when it is still the file `original`,
// puts the journal's old bytes back into it; true when that worked and the
// file was closed without an error.
bool restoreByName(int dirFd, const std::string& name, const FileInfo& original, int journalFd, char* buffer,
                   std::size_t size) {
  const int again = openRetrying(dirFd, name.c_str(), kReadWrite | kNoFollow | kNonBlocking);
  if (again < 0) return false;
  FileInfo found;
  const bool restored = os().fileInfo(again, found) == 0 && found.sameFile(original) &&
                        restoreFromJournal(journalFd, again, buffer, size);
  return closeChecked(again) == 0 && restored;
}

}  // namespace

bool FileReplacer::copyInPlace() {
  // The file keeps its inode, so every hard link sees the change. It is
  // opened again by its name in the held folder and must be the very file
  // that was read; then its old bytes go to the journal before any is
  // overwritten.
  int fd = openRetrying(dirFd_, name_.c_str(), kReadWrite | kNoFollow | kNonBlocking);
  if (fd < 0 && errno == ELOOP) {
    fail(ELOOP);
    status_ = Status::failure(ELOOP, kReplacedDuringRun);
    return false;
  }
  if (fd < 0) return fail(errno);
  FileInfo now;
  if (os().fileInfo(fd, now) != 0 || !now.regular() || !now.sameFile(original_) || now.size != original_.size) {
    const int error = errno;
    os().close(fd);
    const bool changed = now.regular() && now.sameFile(original_);
    if (!changed && error != 0 && !now.regular()) return fail(error);
    abandon();
    return refuse(Problem::system, Status::refusal(changed ? "file changed during the run" : kReplacedDuringRun));
  }

  const CleanupSignalsHeld held;
  int journalFd = -1;
  std::string journal;
  if (!writeJournal(dirFd_, name_, fd, original_, buffer_, kBufferSize, &journalFd, journal)) {
    const int error = errno;
    os().close(fd);
    return fail(error);
  }

  if (const int error = copyOver(tempFd_, fd, buffer_, kBufferSize); error != 0) {
    // Put the old bytes back from the journal; the journal goes only when
    // that worked, else the next run restores the file from it. Here and
    // below the journal loses its name before its lock goes: no recovery may
    // find it unlocked while it still stands for this rewrite.
    const bool restored = restoreFromJournal(journalFd, fd, buffer_, kBufferSize);
    os().close(fd);
    if (restored) os().unlinkAt(dirFd_, journal.c_str());
    os().close(journalFd);
    fail(error);
    if (!restored) status_.addNote("its old content is kept in " + journal + " for the next run");
    return false;
  }
  int closeError = closeChecked(fd);
  if (closeError == 0 && !tempName_.empty()) {
    // A named temporary file goes while the journal can still undo the
    // rewrite: one that cannot be removed makes the rewrite fail, so no
    // success leaves a copy of the page behind.
    os().close(tempFd_);
    tempFd_ = -1;
    if (os().unlinkAt(dirFd_, tempName_.c_str()) != 0 && errno != ENOENT) {
      closeError = errno;
    } else {
      unregisterTemporary(tempSlot_);
      tempSlot_ = -1;
      tempName_.clear();
    }
  }
  // The journal goes last. One that stays would put the old bytes back at the
  // next run, so it undoes the rewrite now, as a failed close does.
  if (closeError == 0 && os().unlinkAt(dirFd_, journal.c_str()) != 0 && errno != ENOENT) closeError = errno;
  if (closeError != 0) {
    // The system may not have kept every new byte (or the temporary file or
    // the journal stays): the old ones go back, from the journal, through the
    // same file found again; should that fail too, the journal stays and the
    // next run puts them back.
    const bool restored = restoreByName(dirFd_, name_, original_, journalFd, buffer_, kBufferSize);
    if (restored) os().unlinkAt(dirFd_, journal.c_str());
    os().close(journalFd);
    fail(closeError);
    if (!restored) status_.addNote("its old content is kept in " + journal + " for the next run");
    return false;
  }
  os().close(journalFd);
  abandon();
  return true;
}

bool FileReplacer::commit() {
  if (!active_) return false;
  if (!flushBuffer()) return false;
  if (original_.links > 1) return copyInPlace();

  if (tempName_.empty()) markTemporary(false);
  if (!keepOwnerAndMode(tempFd_)) return false;
  if (tempName_.empty() && !nameTemporary()) return false;
  // The page is read: its descriptor goes before the rename, since some
  // systems refuse to replace a file that is still open. A temporary file
  // that goes at its close is kept only then, so that as little as can be
  // stands between that and the rename.
  auto closePage = [this] {
    if (fd_ >= 0) os().close(fd_);
    fd_ = -1;
  };
  if (removedAtClose_) {
    closePage();
    if (os().removeAtClose(tempFd_, false) != 0) return fail(errno);
    removedAtClose_ = false;
  }
  int fd = tempFd_;
  tempFd_ = -1;
  int closeError = closeChecked(fd);
  if (closeError != 0) return fail(closeError);
  closePage();
  if (os().renameAt(dirFd_, tempName_.c_str(), dirFd_, name_.c_str()) != 0) return fail(errno);
  unregisterTemporary(tempSlot_);
  tempSlot_ = -1;
  tempName_.clear();
  // The page keeps no mark of its passage. Should a kill come first, the mark
  // stays on the page, where it does no harm: only a file under a temporary
  // name is ever judged by it.
  if (holdFd_ >= 0) (void)os().removeMark(holdFd_);
  abandon();
  return true;
}

void installReplaceCleanup() { installTemporaryCleanup(); }

}  // namespace mg::platform
