#include "runtime/platform/journal.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "runtime/platform/os.hpp"
#include "runtime/platform/temporary_files.hpp"

namespace mg::platform {

namespace {

constexpr const char kPrefix[] = ".mg-journal-";
constexpr const char kMagic[] = "mgraft journal 1\n";
// Longer records are not ours: a name is at most a few hundred bytes.
constexpr std::size_t kMaxRecord = 8192;

// A 64-bit checksum over a byte stream, the same however the stream is cut
// into pieces: whole 8-byte words are mixed in, a partial word waits for the
// next piece.
class Checksum {
 public:
  // The first loop completes a word left over from the last call, and the last loop keeps a new
  // remainder. Given 3 bytes and then 10, the second call uses 5 to fill the word, mixes it and
  // leaves 5 pending.
  void add(const char* data, std::size_t size) {
    while (size > 0 && pending_ > 0) {
      word_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(*data++)) << (8 * pending_);
      --size;
      if (++pending_ == 8) mix();
    }
    while (size >= 8) {
      std::uint64_t w;
      std::memcpy(&w, data, 8);
      word_ = w;
      mix();
      data += 8;
      size -= 8;
    }
    while (size > 0) {
      word_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(*data++)) << (8 * pending_++);
      --size;
    }
  }
  // Folds the pending bytes into a local copy, so the state is unchanged and add() may go on
  // afterwards.
  std::uint64_t value() const {
    std::uint64_t h = hash_ ^ (total_ * 0xC2B2AE3D27D4EB4Full);
    if (pending_ > 0) h = (h ^ word_) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return h * 0x165667B19E3779F9ull ^ (h >> 32);
  }

 private:
  void mix() {
    hash_ = (hash_ ^ word_) * 0x9E3779B97F4A7C15ull;
    hash_ ^= hash_ >> 31;
    // The byte loops OR into word_, so it must be zero before the next partial word starts.
    word_ = 0;
    pending_ = 0;
    total_ += 8;
  }
  std::uint64_t hash_ = 0x84222325CBF29CE4ull;
  std::uint64_t word_ = 0;
  std::uint64_t total_ = 0;
  // Between calls this is 0 to 7; a word that reaches 8 bytes is mixed at once.
  unsigned pending_ = 0;
};

struct Record {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::uint64_t checksum = 0;
  std::string name;
};

// The checksum is padded to 16 digits, so the length of the text does not depend on its value;
// writeJournal relies on that. The name is preceded by its length, as in "name 6" before "a.html",
// so it is not ended by a newline of its own.
std::string recordText(const Record& r) {
  char numbers[160];
  (void)std::snprintf(numbers, sizeof numbers,
                      "device %" PRIu64 "\ninode %" PRIu64 "\nsize %" PRId64 "\nchecksum %016" PRIx64 "\n", r.device,
                      r.inode, r.size, r.checksum);
  std::string text = kMagic;
  text += numbers;
  text += "name " + std::to_string(r.name.size()) + "\n" + r.name + "\n";
  return text;
}

// Parses the record at the start of `text`; gives its length, or 0.
std::size_t parseRecord(const std::string& text, Record& r) {
  const std::size_t magic = sizeof kMagic - 1;
  if (text.compare(0, magic, kMagic) != 0) return 0;
  unsigned long long device = 0, inode = 0, checksum = 0, nameLength = 0;
  long long size = 0;
  int used = 0;
  // %n is not counted in the result, so a full match gives 5; `used` then tells where the name
  // begins.
  if (std::sscanf(text.c_str() + magic, "device %llu\ninode %llu\nsize %lld\nchecksum %16llx\nname %llu\n%n", &device,
                  &inode, &size, &checksum, &nameLength, &used) != 5 ||
      used == 0)
    return 0;
  const std::size_t start = magic + static_cast<std::size_t>(used);
  // The limit on nameLength comes before the sum, so the sum cannot wrap, and the size test comes
  // before text[start + nameLength] is read.
  if (size < 0 || nameLength == 0 || nameLength > 4096 || start + nameLength + 1 > text.size() ||
      text[start + nameLength] != '\n')
    return 0;
  r.device = device;
  r.inode = inode;
  r.size = size;
  r.checksum = checksum;
  r.name = text.substr(start, nameLength);
  return start + nameLength + 1;
}

// A recorded name must name an entry of the journal's own folder and nothing
// else: where a backslash separates names too (Windows), it and the drive or stream
// colon count as separators.
bool bareName(const std::string& name) {
  // A NUL is refused because c_str() would end there, and the name opened would differ from the
  // name checked.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return false;
  }
  return kPathSeparator == '/' || name.find_first_of("\\:") == std::string::npos;
}

// Copies `size` bytes from `from` (starting at fromOffset) to `to` (at 0),
// feeding the checksum when given.
bool copyBytes(int from, std::int64_t fromOffset, int to, std::int64_t toOffset, std::int64_t size, char* buffer,
               std::size_t bufferSize, Checksum* sum) {
  std::int64_t done = 0;
  while (done < size) {
    std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(size - done, static_cast<std::int64_t>(bufferSize)));
    long n = readFullAt(from, buffer, want, fromOffset + done);
    if (n < 0) return false;
    if (n == 0) {
      // Reaching the end of a file sets no errno, yet the callers report failure through it.
      errno = EIO;  // the source ended early
      return false;
    }
    if (sum != nullptr) sum->add(buffer, static_cast<std::size_t>(n));
    if (!writeAllAt(to, buffer, static_cast<std::size_t>(n), toOffset + done)) return false;
    done += n;
  }
  return true;
}

// Closes on every return path; setting fd to -1 hands the descriptor back to the code that closes
// it itself.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) os().close(fd);
  }
};

}  // namespace

bool isJournalName(const std::string& name) { return name.compare(0, sizeof kPrefix - 1, kPrefix) == 0; }

// Built from the inode, so every hard link of a file leads to the same journal name: inode 255
// gives ".mg-journal-00000000000000ff".
std::string journalNameFor(const FileInfo& file) {
  char name[64];
  (void)std::snprintf(name, sizeof name, "%s%016" PRIx64, kPrefix, file.inode);
  return name;
}

bool writeJournal(int dirFd, const std::string& name, int fileFd, const FileInfo& file, char* buffer,
                  std::size_t bufferSize, int* journalFd, std::string& journalName) {
  journalName = journalNameFor(file);
  Record record{file.device, file.inode, file.size, 0, name};
  const std::string placeholder = recordText(record);
  const std::int64_t start = static_cast<std::int64_t>(placeholder.size());

  // Unnamed while it is written, where the file system allows; else under a
  // temporary name that the cleanup knows.
  std::string tempName;
  int slot = -1;
  int fd = os().openUnnamed(dirFd, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      tempName = temporaryName();
      fd = openRetrying(dirFd, tempName.c_str(), kReadWrite | kCreate | kExclusive | kNoFollow | kRemovedAtClose, 0600);
      if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    slot = registerTemporary(dirFd, tempName);
  }
  if (fd < 0) return false;
  auto dropTemp = [&] {
    int error = errno;
    os().close(fd);
    if (!tempName.empty()) os().unlinkAt(dirFd, tempName.c_str());
    unregisterTemporary(slot);
    errno = error;
    return false;
  };

  // Locked before anyone can see it under the journal's name, so that no
  // recovery ever finds it unlocked while the rewrite runs.
  if (os().lockFile(fd, true) != 0) return dropTemp();
  Checksum sum;
  if (!copyBytes(fileFd, 0, fd, start, file.size, buffer, bufferSize, &sum)) return dropTemp();
  record.checksum = sum.value();
  const std::string text = recordText(record);
  if (!writeAllAt(fd, text.data(), text.size(), 0)) return dropTemp();

  // On Windows a named journal in the making goes with the process
  // (kRemovedAtClose) until it has its real name.
  if (!tempName.empty() && kRemovedAtCloseWorks && os().removeAtClose(fd, false) != 0) return dropTemp();
  int rc = tempName.empty() ? os().linkOpenFile(fd, dirFd, journalName.c_str())
                            : os().linkAt(dirFd, tempName.c_str(), dirFd, journalName.c_str());
  if (rc != 0) return dropTemp();
  if (!tempName.empty()) {
    if (os().unlinkAt(dirFd, tempName.c_str()) != 0 && errno != ENOENT) {
      // A second name of the journal would outlive it: the journal goes
      // again, and the rewrite does not begin.
      const int error = errno;
      os().unlinkAt(dirFd, journalName.c_str());
      errno = error;
      return dropTemp();
    }
    unregisterTemporary(slot);
  }
  *journalFd = fd;
  return true;
}

// Checks no more than that the record parses; checksum and identity are for the caller to prove
// first, as recoverJournal does.
bool restoreFromJournal(int journalFd, int fileFd, char* buffer, std::size_t bufferSize) {
  std::string head(kMaxRecord, '\0');
  long n = readFullAt(journalFd, head.data(), head.size(), 0);
  if (n < 0) return false;
  // Trims the zero filling, so that parseRecord's bounds tests see the bytes really read.
  head.resize(static_cast<std::size_t>(n));
  Record record;
  std::size_t start = parseRecord(head, record);
  if (start == 0) {
    errno = EINVAL;
    return false;
  }
  if (!copyBytes(journalFd, static_cast<std::int64_t>(start), fileFd, 0, record.size, buffer, bufferSize, nullptr))
    return false;
  // Cuts off what a longer new content left behind: with 100 old bytes in a file grown to 150, the
  // copy restores the first 100 and this drops the other 50.
  return os().truncate(fileFd, record.size) == 0;
}

namespace {

// Recoveries in one process take turns: a page's job that finds the journal
// the walk is restoring waits for it, and then finds it gone.
std::mutex& recoveryTurn() {
  static std::mutex* const turn = new std::mutex();
  return *turn;
}

constexpr const char kNotOurs[] = "not a journal of this user";
constexpr std::size_t kBufferSize = std::size_t{1} << 18;

// Opens the journal `journalName` of the folder `dirFd` into `closeJournal`
// and takes its lock, with its status in `info`; nothing when it is a
// journal of this user (or root) that no run holds, else how recovery ends.
std::optional<JournalOutcome> openLockedJournal(int dirFd, const std::string& journalName, FdCloser& closeJournal,
                                                FileInfo& info, std::string& reason) {
  // What the name is, before anything opens it: opening a FIFO or a device
  // planted under a journal's name can release a writer or wake a device.
  FileInfo named;
  if (os().entryInfo(dirFd, journalName.c_str(), named) != 0) {
    reason = errorText(errno);
    return errno == ENOENT ? JournalOutcome::live : JournalOutcome::failed;
  }
  if (!named.regular()) {
    reason = kNotOurs;
    return JournalOutcome::foreign;
  }
  const int jfd = openRetrying(dirFd, journalName.c_str(), kReadOnly | kNoFollow | kNonBlocking);
  if (jfd < 0) {
    const int error = errno;
    reason = errorText(error);
    if (error == ENOENT) return JournalOutcome::live;
    return error == ELOOP ? JournalOutcome::foreign : JournalOutcome::failed;
  }
  closeJournal.fd = jfd;
  if (os().fileInfo(jfd, info) != 0) {
    reason = errorText(errno);
    return JournalOutcome::failed;
  }
  if (!info.regular() || !info.sameFile(named)) {
    reason = "replaced while it was looked at";
    return JournalOutcome::live;
  }
  // The rewrite that made it holds its lock while it runs. Once the lock is
  // taken, the name must still be this journal: a rewrite that ended between
  // the open and the lock has removed it (and one begun since has failed to
  // make its own, the name being taken).
  if (os().lockFile(jfd, false) != 0) {
    const int error = errno;
    const bool held = error == EWOULDBLOCK || error == EAGAIN;
    reason = held ? "in use by a run in progress" : errorText(error);
    return held ? JournalOutcome::live : JournalOutcome::failed;
  }
  if (os().entryInfo(dirFd, journalName.c_str(), named) != 0 || !named.sameFile(info)) {
    reason = "gone meanwhile";
    return JournalOutcome::live;
  }
  std::uint32_t owner = 0;
  if (os().fileOwner(jfd, owner) != 0) {
    reason = errorText(errno);
    return JournalOutcome::failed;
  }
  const std::uint32_t me = effectiveUser();
  if (owner != me && owner != 0) {
    reason = kNotOurs;
    return JournalOutcome::foreign;
  }
  return std::nullopt;
}

// Reads the record at the head of the open journal `jfd` (of status `info`)
// into `record`, with the offset of the bytes after it
// in `start`; nothing when the record is whole, else how recovery ends.
std::optional<JournalOutcome> readJournalRecord(int jfd, const FileInfo& info, Record& record, std::size_t& start,
                                                std::string& reason) {
  std::string head(kMaxRecord, '\0');
  const long n = readFullAt(jfd, head.data(), head.size(), 0);
  if (n < 0) {
    reason = errorText(errno);
    return JournalOutcome::failed;
  }
  head.resize(static_cast<std::size_t>(n));
  start = parseRecord(head, record);
  if (start == 0 || !bareName(record.name) || info.size != static_cast<std::int64_t>(start) + record.size ||
      record.device != info.device) {
    reason = "incomplete or damaged";
    return JournalOutcome::broken;
  }
  return std::nullopt;
}

// Whether the `record.size` bytes of the journal after `start` give the
// record's checksum, read through `buffer` (kBufferSize bytes); nothing when
// they do, else how recovery ends.
std::optional<JournalOutcome> checkJournalBytes(int jfd, const Record& record, std::size_t start, char* buffer,
                                                std::string& reason) {
  Checksum sum;
  for (std::int64_t done = 0; done < record.size;) {
    const long got = readFullAt(
        jfd, buffer, static_cast<std::size_t>(std::min(record.size - done, static_cast<std::int64_t>(kBufferSize))),
        static_cast<std::int64_t>(start) + done);
    if (got <= 0) {
      reason = got < 0 ? errorText(errno) : "incomplete or damaged";
      return got < 0 ? JournalOutcome::failed : JournalOutcome::broken;
    }
    sum.add(buffer, static_cast<std::size_t>(got));
    done += got;
  }
  if (sum.value() != record.checksum) {
    reason = "incomplete or damaged";
    return JournalOutcome::broken;
  }
  return std::nullopt;
}

// Puts the journal's bytes back into the file it was made for, then removes
// the journal.
JournalOutcome restoreRecordedFile(int dirFd, const std::string& journalName, int jfd, const Record& record,
                                   char* buffer, std::string& reason) {
  const int pfd = openRetrying(dirFd, record.name.c_str(), kReadWrite | kNoFollow | kNonBlocking);
  if (pfd < 0) {
    reason = errno == ENOENT || errno == ELOOP ? "its file is gone" : errorText(errno);
    return errno == ENOENT || errno == ELOOP ? JournalOutcome::mismatch : JournalOutcome::failed;
  }
  FdCloser closePage{pfd};
  FileInfo page;
  if (os().fileInfo(pfd, page) != 0) {
    reason = errorText(errno);
    return JournalOutcome::failed;
  }
  if (!page.regular() || page.device != record.device || page.inode != record.inode) {
    reason = "its file is not the one it was made for";
    return JournalOutcome::mismatch;
  }
  if (!restoreFromJournal(jfd, pfd, buffer, kBufferSize)) {
    reason = errorText(errno);
    return JournalOutcome::failed;
  }
  closePage.fd = -1;
  if (int error = closeChecked(pfd); error != 0) {
    reason = errorText(error);
    return JournalOutcome::failed;
  }
  if (os().unlinkAt(dirFd, journalName.c_str()) != 0) {
    reason = errorText(errno);
    return JournalOutcome::failed;
  }
  return JournalOutcome::restored;
}

}  // namespace

JournalOutcome recoverJournal(int dirFd, const std::string& journalName, std::string& fileName, std::string& reason) {
  fileName.clear();
  const std::lock_guard<std::mutex> turn(recoveryTurn());
  FdCloser closeJournal{-1};
  FileInfo info;
  if (const auto ended = openLockedJournal(dirFd, journalName, closeJournal, info, reason)) return *ended;
  Record record;
  std::size_t start = 0;
  if (const auto ended = readJournalRecord(closeJournal.fd, info, record, start, reason)) return *ended;
  fileName = record.name;
  if (journalNameFor(FileInfo{record.device, record.inode}) != journalName) {
    reason = "incomplete or damaged";
    return JournalOutcome::broken;
  }
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  if (const auto ended = checkJournalBytes(closeJournal.fd, record, start, buffer.get(), reason)) return *ended;
  return restoreRecordedFile(dirFd, journalName, closeJournal.fd, record, buffer.get(), reason);
}

}  // namespace mg::platform
