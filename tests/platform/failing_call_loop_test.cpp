// The write path when any one call to the operating system fails. The Nth call of the
// seam fails, for N = 1, 2, ... until an attempt ends without reaching N, through whole
// page updates (a plain page, a hard-linked one rewritten in place behind its journal, a
// page reached through a symbolic link) and through the recovery of an interrupted
// rewrite. After every attempt:
// - the page is its old or its new self; a half-written page is allowed only while its
//   journal stands beside it, and the next recovery then makes it old again;
// - the result says what happened: success only with the new content in place, a
//   failure with its reason (and the journal named when the page was left changed);
// - nothing of the write path's own stays in the folder but such a journal.
// The errors are those a real system gives: EIO anywhere, ENOSPC where space is taken,
// and EINTR where the callers must retry, which must then end as if nothing failed.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "runtime/platform/env.hpp"
#include "runtime/platform/env_wrapper.hpp"
#include "runtime/platform/file_replacer.hpp"
#include "runtime/platform/journal.hpp"
#include "runtime/platform/status.hpp"
#include "support/interrupted_rewrite.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace platform = mg::platform;
using platform::EnvOverride;
using platform::EnvWrapper;
using platform::FileReplacer;
using testsupport::TempDir;

enum class Call {
  openAt,
  openUnnamed,
  close,
  fileInfo,
  entryInfo,
  fileOwner,
  read,
  readAt,
  write,
  writeAt,
  truncate,
  changeOwner,
  changeMode,
  changeAttributes,
  linkOpenFile,
  linkAt,
  renameAt,
  unlinkAt,
  readLink,
  openListing,
  nextEntry,
  mayWrite,
};

const char* const kCallNames[] = {
    "openAt",   "openUnnamed", "close",    "fileInfo",    "entryInfo",  "fileOwner",        "read",         "readAt",
    "write",    "writeAt",     "truncate", "changeOwner", "changeMode", "changeAttributes", "linkOpenFile", "linkAt",
    "renameAt", "unlinkAt",    "readLink", "openListing", "nextEntry",  "mayWrite",
};

// A kind of fault: the error each call is given when it is the one to fail, 0 for the
// calls this kind never hits (they are not counted).
struct Fault {
  const char* name;
  int (*errorFor)(Call call, unsigned openFlags);
  bool retried;  // the callers retry it, so every attempt must succeed
};

int ioError(Call, unsigned) { return EIO; }

int diskFull(Call call, unsigned openFlags) {
  switch (call) {
    case Call::openUnnamed:
    case Call::write:
    case Call::writeAt:
    case Call::truncate:
    case Call::linkOpenFile:
    case Call::linkAt:
    case Call::renameAt:
    case Call::close:  // a network file system reports a full disk at the close
      return ENOSPC;
    case Call::openAt:
      return (openFlags & platform::kCreate) != 0 ? ENOSPC : 0;
    default:
      return 0;
  }
}

int interrupted(Call call, unsigned) {
  switch (call) {
    case Call::openAt:
    case Call::read:
    case Call::readAt:
    case Call::write:
    case Call::writeAt:
      return EINTR;
    default:
      return 0;
  }
}

const Fault kFaults[] = {
    {"I/O error", ioError, false},
    {"disk full", diskFull, false},
    {"interrupted", interrupted, true},
};

// Fails the `failing`th call that `fault` hits, and only that one. With `unnamed` false
// the file system has no unnamed files (as on Windows), so every temporary file is named.
class FailNth : public EnvWrapper {
 public:
  FailNth(const Fault& fault, long failing, bool unnamed) : fault_(fault), failing_(failing), unnamed_(unnamed) {}

  bool reached() const { return reached_; }
  const char* failed() const { return reached_ ? kCallNames[static_cast<int>(failedCall_)] : "none"; }

  int openAt(int dirFd, const char* name, unsigned flags, unsigned mode) override {
    if (const int e = trip(Call::openAt, flags)) return fail(e);
    return EnvWrapper::openAt(dirFd, name, flags, mode);
  }
  int openUnnamed(int dirFd, unsigned mode) override {
    if (!unnamed_) return fail(EOPNOTSUPP);
    if (const int e = trip(Call::openUnnamed)) return fail(e);
    return EnvWrapper::openUnnamed(dirFd, mode);
  }
  int close(int fd) override {
    // A close that fails has released the descriptor all the same.
    const int e = trip(Call::close);
    const int rc = EnvWrapper::close(fd);
    return e != 0 ? fail(e) : rc;
  }
  int fileInfo(int fd, platform::FileInfo& out) override {
    if (const int e = trip(Call::fileInfo)) return fail(e);
    return EnvWrapper::fileInfo(fd, out);
  }
  int entryInfo(int dirFd, const char* name, platform::FileInfo& out) override {
    if (const int e = trip(Call::entryInfo)) return fail(e);
    return EnvWrapper::entryInfo(dirFd, name, out);
  }
  int fileOwner(int fd, std::uint32_t& user) override {
    if (const int e = trip(Call::fileOwner)) return fail(e);
    return EnvWrapper::fileOwner(fd, user);
  }
  long read(int fd, void* buffer, std::size_t size) override {
    if (const int e = trip(Call::read)) return fail(e);
    return EnvWrapper::read(fd, buffer, size);
  }
  long readAt(int fd, void* buffer, std::size_t size, std::int64_t offset) override {
    if (const int e = trip(Call::readAt)) return fail(e);
    return EnvWrapper::readAt(fd, buffer, size, offset);
  }
  long write(int fd, const void* data, std::size_t size) override {
    if (const int e = trip(Call::write)) return fail(e);
    return EnvWrapper::write(fd, data, size);
  }
  long writeAt(int fd, const void* data, std::size_t size, std::int64_t offset) override {
    if (const int e = trip(Call::writeAt)) return fail(e);
    return EnvWrapper::writeAt(fd, data, size, offset);
  }
  int truncate(int fd, std::int64_t size) override {
    if (const int e = trip(Call::truncate)) return fail(e);
    return EnvWrapper::truncate(fd, size);
  }
  int changeOwner(int fd, long user, long group) override {
    if (const int e = trip(Call::changeOwner)) return fail(e);
    return EnvWrapper::changeOwner(fd, user, group);
  }
  int changeMode(int fd, unsigned mode) override {
    if (const int e = trip(Call::changeMode)) return fail(e);
    return EnvWrapper::changeMode(fd, mode);
  }
  int changeAttributes(int fd, std::uint32_t attributes) override {
    if (const int e = trip(Call::changeAttributes)) return fail(e);
    return EnvWrapper::changeAttributes(fd, attributes);
  }
  int linkOpenFile(int fd, int dirFd, const char* name) override {
    if (const int e = trip(Call::linkOpenFile)) return fail(e);
    return EnvWrapper::linkOpenFile(fd, dirFd, name);
  }
  int linkAt(int fromDir, const char* from, int toDir, const char* to) override {
    if (const int e = trip(Call::linkAt)) return fail(e);
    return EnvWrapper::linkAt(fromDir, from, toDir, to);
  }
  int renameAt(int fromDir, const char* from, int toDir, const char* to) override {
    if (const int e = trip(Call::renameAt)) return fail(e);
    return EnvWrapper::renameAt(fromDir, from, toDir, to);
  }
  int unlinkAt(int dirFd, const char* name) override {
    if (const int e = trip(Call::unlinkAt)) return fail(e);
    return EnvWrapper::unlinkAt(dirFd, name);
  }
  int readLink(int fd, int dirFd, const char* name, std::string& out) override {
    if (const int e = trip(Call::readLink)) return fail(e);
    return EnvWrapper::readLink(fd, dirFd, name, out);
  }
  void* openListing(int dirFd) override {
    if (const int e = trip(Call::openListing)) {
      errno = e;
      return nullptr;
    }
    return EnvWrapper::openListing(dirFd);
  }
  int nextEntry(void* listing, platform::DirectoryEntry& out) override {
    if (const int e = trip(Call::nextEntry)) return fail(e);
    return EnvWrapper::nextEntry(listing, out);
  }
  int mayWrite(int dirFd, const char* name) override {
    if (const int e = trip(Call::mayWrite)) return fail(e);
    return EnvWrapper::mayWrite(dirFd, name);
  }

 private:
  int trip(Call call, unsigned openFlags = 0) {
    const int error = fault_.errorFor(call, openFlags);
    if (error == 0 || reached_ || ++count_ != failing_) return 0;
    reached_ = true;
    failedCall_ = call;
    return error;
  }
  static int fail(int error) {
    errno = error;
    return -1;
  }

  const Fault& fault_;
  long failing_;
  bool unnamed_;
  long count_ = 0;
  bool reached_ = false;
  Call failedCall_ = Call::openAt;
};

// Larger than the write path's buffer, so every copy takes more than one call and a copy
// cut short leaves a page that is neither old nor new.
const std::string kOld = [] {
  std::string s;
  for (int i = 0; s.size() < 300000; ++i) s += "old line " + std::to_string(i) + "\n";
  return s;
}();
const std::string kNew = [] {
  std::string s = "<!--XSTARTX-->\nnew menu\n<!--XENDX-->\n";
  for (int i = 0; s.size() < 320000; ++i) s += "new line " + std::to_string(i) + "\n";
  return s;
}();
const std::string kHalf = kNew.substr(0, 200000) + kOld.substr(200000);

std::string describe(const std::string& bytes) {
  if (bytes == kOld) return "old";
  if (bytes == kNew) return "new";
  if (bytes == kHalf) return "half-written";
  return std::to_string(bytes.size()) + " bytes, neither old nor new";
}

// The layouts: where the page is, which names the tree holds when all is well, and what
// the attempt does.
enum class Action { update, restoreOnOpen, restoreFromListing };

struct Layout {
  const char* name;
  Action action;
  const char* file;                    // the file that holds the bytes
  const char* link;                    // site/page.html is a symbolic link with this text, or nothing
  std::vector<const char*> hardLinks;  // further names of `file`
};

// The name every attempt opens.
const std::string kPage = "site/page.html";

const Layout kLayouts[] = {
    {"plain page", Action::update, "site/page.html", nullptr, {}},
    {"hard-linked page", Action::update, "site/page.html", nullptr, {"site/page.txt"}},
    {"page through a symbolic link", Action::update, "store/real.html", "../store/real.html", {}},
    {"symbolic link to a hard-linked file",
     Action::update,
     "store/real.html",
     "../store/real.html",
     {"store/real.hard"}},
    {"recovery when the page is opened", Action::restoreOnOpen, "site/page.html", nullptr, {"site/page.txt"}},
    {"recovery from the folder's listing", Action::restoreFromListing, "site/page.html", nullptr, {"site/page.txt"}},
};

std::string folderOf(const std::string& rel) { return rel.substr(0, rel.rfind('/')); }
std::string nameOf(const std::string& rel) { return rel.substr(rel.rfind('/') + 1); }

// The names each folder holds when nothing is left behind.
std::vector<std::pair<std::string, std::vector<std::string>>> cleanNames(const Layout& l) {
  std::vector<std::pair<std::string, std::vector<std::string>>> folders;
  auto add = [&](const std::string& rel) {
    auto it = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == folderOf(rel); });
    if (it == folders.end()) it = folders.insert(folders.end(), {folderOf(rel), {}});
    it->second.push_back(nameOf(rel));
    std::sort(it->second.begin(), it->second.end());
  };
  add(kPage);
  if (l.link != nullptr) add(l.file);
  for (const char* h : l.hardLinks) add(h);
  return folders;
}

void build(const TempDir& dir, const Layout& l, std::string& journal) {
  ASSERT_TRUE(dir.mkdirs("site"));
  ASSERT_TRUE(dir.put(l.file, kOld));
  for (const char* h : l.hardLinks) ASSERT_TRUE(testsupport::hardLink(dir.at(l.file), dir.at(h)));
#ifndef _WIN32
  if (l.link != nullptr) {
    ASSERT_EQ(::symlink(l.link, dir.at(kPage).c_str()), 0);
  }
#endif
  if (l.action != Action::update) {
    journal = testsupport::interruptRewrite(dir.at(folderOf(l.file)), nameOf(l.file), kHalf);
    ASSERT_FALSE(journal.empty());
  }
}

// One attempt; true when it reports success. `reason` receives the failure's reason.
bool attempt(const TempDir& dir, const Layout& l, const std::string& journal, std::string& reason) {
  const std::string folder = dir.at("site");
  if (l.action == Action::restoreFromListing) {
    const int dirFd =
        platform::openRetrying(platform::kWorkingDirectory, folder.c_str(), platform::kReadOnly | platform::kDirectory);
    if (dirFd < 0) {
      reason = platform::errorText(errno);
      return false;
    }
    std::string recorded;
    const platform::JournalOutcome outcome = platform::recoverJournal(dirFd, journal, recorded, reason);
    platform::os().close(dirFd);
    return outcome == platform::JournalOutcome::restored;
  }
  FileReplacer out;
  const bool opened = out.examine(dir.at(kPage).c_str());
  reason = out.reason();
  if (!opened) return false;
  // The old content is read through the replacer's descriptor, as the tool reads a page.
  std::string bytes(static_cast<std::size_t>(out.originalSize()) + 1, '\0');
  const long n = platform::readFull(out.fd(), bytes.data(), bytes.size());
  if (n < 0) {
    reason = platform::errorText(errno);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(describe(bytes), "old") << "the page was read wrongly";
  if (l.action == Action::restoreOnOpen) return out.restoredFromJournal();
  const bool ok = out.begin() && out.write(kNew.data(), kNew.size()) && out.commit();
  reason = out.reason();
  return ok;
}

// What is in the folders beyond the clean names: journals and anything else.
void leftovers(const TempDir& dir, const Layout& l, std::vector<std::string>& journals,
               std::vector<std::string>& others) {
  for (const auto& [folder, names] : cleanNames(l)) {
    for (const std::string& name : testsupport::namesIn(dir.at(folder))) {
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      (platform::isJournalName(name) ? journals : others).push_back(folder + "/" + name);
    }
  }
}

// Every name of the file shows the same bytes, and a link is still a link.
void expectOneFile(const TempDir& dir, const Layout& l) {
  const std::string bytes = dir.get(l.file);
  for (const char* h : l.hardLinks) EXPECT_EQ(describe(dir.get(h)), describe(bytes)) << h;
#ifndef _WIN32
  if (l.link != nullptr) {
    struct stat st {};
    ASSERT_EQ(::lstat(dir.at(kPage).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(describe(dir.get(kPage)), describe(bytes));
  }
#endif
}

// The next run finds what an attempt left: a journal puts the old content back.
void recoverLikeTheNextRun(const TempDir& dir, const Layout& l) {
  FileReplacer next;
  ASSERT_TRUE(next.examine(dir.at(kPage).c_str())) << next.reason();
  EXPECT_TRUE(next.restoredFromJournal());
  next.abandon();
  EXPECT_EQ(describe(dir.get(l.file)), "old");
}

void check(const TempDir& dir, const Layout& l, const Fault& fault, bool ok, const std::string& reason) {
  const std::string success = l.action == Action::update ? "new" : "old";
  const std::string now = describe(dir.get(l.file));
  std::vector<std::string> journals, others;
  leftovers(dir, l, journals, others);
  EXPECT_EQ(others, std::vector<std::string>{}) << "left behind";
  expectOneFile(dir, l);
  if (fault.retried) {
    EXPECT_TRUE(ok) << "an interrupted call was not tried again: " << reason;
  }
  if (ok) {
    EXPECT_EQ(now, success) << "success reported";
    EXPECT_EQ(journals, std::vector<std::string>{}) << "journal left after a success";
    return;
  }
  EXPECT_FALSE(reason.empty()) << "a failure without a reason";
  if (journals.empty()) {
    // Without a journal nothing puts the page right later: it must be old now.
    EXPECT_EQ(now, "old") << "failure reported: " << reason;
    return;
  }
  ASSERT_EQ(journals.size(), 1u);
  if (l.action == Action::update && now != "old") {
    EXPECT_NE(reason.find(nameOf(journals[0])), std::string::npos)
        << "the page was left " << now << " and the reason does not name its journal: " << reason;
  }
  recoverLikeTheNextRun(dir, l);
  journals.clear();
  leftovers(dir, l, journals, others);
  EXPECT_EQ(journals, std::vector<std::string>{}) << "the next run did not clear the journal";
}

TEST(FailingCallLoop, EveryCallFailingInTurnLeavesThePageOldOrNew) {
  struct Mode {
    const char* name;
    bool unnamed;
  };
  const Mode modes[] = {{"unnamed temporary files where the system has them", true}, {"named temporary files", false}};
  for (const Layout& l : kLayouts) {
    if (testsupport::kWindows && l.link != nullptr) continue;  // links are not followed on Windows
    for (const Fault& fault : kFaults) {
      for (const Mode& mode : modes) {
        long n = 1;
        for (;; ++n) {
          SCOPED_TRACE(std::string(l.name) + ", " + fault.name + ", " + mode.name + ", call " + std::to_string(n));
          TempDir dir;
          std::string journal;
          build(dir, l, journal);
          if (HasFatalFailure()) return;
          FailNth calls(fault, n, mode.unnamed);
          bool ok;
          std::string reason;
          {
            EnvOverride use(calls);
            ok = attempt(dir, l, journal, reason);
          }
          SCOPED_TRACE(std::string("failed: ") + calls.failed() + ", result: " + (ok ? "success" : reason));
          check(dir, l, fault, ok, reason);
          if (HasFailure() || !calls.reached()) break;
          ASSERT_LT(n, 10000) << "the attempts never end";
        }
        // The loop went past at least one failing call.
        EXPECT_GT(n, 1) << l.name << ", " << fault.name;
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
