// The write path against what can be turned against the user: names swapped under a
// run as root by the owner of a folder, a run killed at any instant while a hard-linked
// page is rewritten in place, the limits of the process (file size, address space, a
// closed output pipe), a stop asked by a signal, a FIFO where a page was listed, the
// longest names, and the group and mode bits a page keeps. Every test runs the real
// binary; races and kills are repeated, and each run must leave what no timing may
// break: files outside the user's reach keep every byte, a page is its old or its new
// self (or its journal says how to make it so), and the output tells the truth.
#ifndef _WIN32
#include <ftw.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tool/page_fixtures.hpp"
#include "tool/tool_harness.hpp"

using testsupport::hardLink;
using tooltest::RunAs;
using tooltest::RunResult;
using tooltest::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

const std::string& kSource = tooltest::kFaultSource;
const std::string& kNewBlock = tooltest::kFaultNewBlock;
const std::string& kOldBlock = tooltest::kFaultOldBlock;
// Longer than the old block, so every byte after it moves: a page cut off part of the
// way through a rewrite in place is neither its old nor its new self.
const std::string kLongerBlock = "<!--XSTARTX-->\n<nav>newer</nav>\n<!--XENDX-->\n";
const std::string kLongerSource = "<html>\n" + kLongerBlock + "</html>\n";

using tooltest::makePages;
using tooltest::pageName;
using tooltest::Pages;

#ifndef _WIN32
const RunAs kNobody{65534, 65534};

bool isRoot() { return ::geteuid() == 0; }

struct stat statOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) st.st_mode = 0;
  return st;
}

// Gives `path` and everything under it to `as`, links themselves included.
void giveTo(const std::string& path, RunAs as) {
  static RunAs owner;
  owner = as;
  ASSERT_EQ(::nftw(
                path.c_str(),
                [](const char* p, const struct stat*, int, struct FTW*) {
                  return ::lchown(p, owner.uid, owner.gid) == 0 ? 0 : errno;
                },
                16, FTW_PHYS),
            0)
      << "cannot give " << path << " to uid " << as.uid;
}

bool hasPrefix(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Names of the write path's own files in `dir` (temporary files and journals).
std::vector<std::string> ownFilesIn(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : tooltest::namesIn(dir))
    if (hasPrefix(name, ".mg-")) found.push_back(name);
  return found;
}

// Whether the file holds exactly `bytes`, read without a copy of its whole content.
bool holds(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) == bytes.size();
  std::vector<char> chunk(1 << 20);
  for (std::size_t at = 0; same && at < bytes.size();) {
    const ssize_t n = ::read(fd, chunk.data(), std::min(chunk.size(), bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    same = n > 0 && std::memcmp(chunk.data(), bytes.data() + at, static_cast<std::size_t>(n)) == 0;
    at += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  ::close(fd);
  return same;
}

// Puts `bytes` in the existing file `path`, which keeps its inode and its links.
bool overwrite(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool done = true;
  for (std::size_t at = 0; done && at < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    done = n > 0;
    at += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  done = done && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  return ::close(fd) == 0 && done;
}

// ---- Runs that the plain harness cannot start ----

// How a run is started besides the directory and the arguments. The child sets the
// limit, then takes the identity (supplementary groups first, then group, then user),
// then the file-creation mask, so each applies to mgraft alone.
struct Launch {
  RunAs as;
  std::vector<gid_t> groups;  // supplementary groups of a run as another user
  int mask = -1;              // umask; -1 keeps the caller's
  int limitResource = -1;     // an RLIMIT_* whose soft limit is set to `limit`; -1 for none
  rlim_t limit = 0;
  int output = -1;  // a descriptor to become standard output instead of a pipe
};

struct Child {
  pid_t pid = -1;
  int outFd = -1;  // standard output, when it is the pipe
  int errFd = -1;
};

struct Ended {
  std::string out;
  std::string err;
  int wait = 0;       // the status from waitpid
  bool hung = false;  // still running at the deadline, then killed
  bool exitedWith(int code) const { return !hung && WIFEXITED(wait) && WEXITSTATUS(wait) == code; }
  std::string how() const {
    if (hung) return "did not end; killed";
    if (WIFSIGNALED(wait)) return "killed by signal " + std::to_string(WTERMSIG(wait));
    return "exit status " + std::to_string(WEXITSTATUS(wait)) + (err.empty() ? "" : ", stderr: " + err);
  }
};

Child spawn(const std::string& dir, const std::vector<std::string>& args, const Launch& launch) {
  Child child;
  const std::string binary = tooltest::toolBinaryFor(launch.as);
  if (binary.empty()) return child;
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return child;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]), ::close(out[1]);
    return child;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here: the caller may have threads.
    auto die = [](const char* what, int status) {
      ssize_t ignored = ::write(2, what, std::strlen(what));
      (void)ignored;
      ::_exit(status);
    };
    ::dup2(launch.output >= 0 ? launch.output : out[1], 1);
    ::dup2(err[1], 2);
    if (launch.limitResource >= 0) {
      struct rlimit limit {};
      ::getrlimit(launch.limitResource, &limit);
      limit.rlim_cur = launch.limit;
      if (::setrlimit(launch.limitResource, &limit) != 0) die("setrlimit refused", 126);
    }
    if (launch.as.other() && (::setgroups(launch.groups.size(), launch.groups.data()) != 0 ||
                              ::setgid(launch.as.gid) != 0 || ::setuid(launch.as.uid) != 0))
      die("cannot take the identity", 126);
    if (launch.mask >= 0) ::umask(static_cast<mode_t>(launch.mask));
    if (::chdir(dir.c_str()) != 0) die("cannot enter the folder", 125);
    ::execv(binary.c_str(), argv.data());
    die("cannot execute mgraft", 127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]), ::close(err[0]);
    return child;
  }
  child.pid = pid;
  child.outFd = out[0];
  child.errFd = err[0];
  return child;
}

// Reads the child's pipes to their end and reaps it. A child still running after
// `deadline` is taken for hung and killed: that bounds a test whose fault is a hang.
Ended finish(const Child& child, std::chrono::seconds deadline = std::chrono::seconds(60)) {
  Ended e;
  if (!tooltest::drainPipes(child.outFd, child.errFd, e.out, e.err, Clock::now() + deadline)) {
    e.hung = true;
    ::kill(child.pid, SIGKILL);
  }
  while (::waitpid(child.pid, &e.wait, 0) < 0 && errno == EINTR) {}
  return e;
}

Ended run(const std::string& dir, const std::vector<std::string>& args, const Launch& launch = {},
          std::chrono::seconds deadline = std::chrono::seconds(60)) {
  Child child = spawn(dir, args, launch);
  if (child.pid < 0) {
    Ended e;
    e.wait = 126 << 8;
    e.err = "mgraft could not be started";
    return e;
  }
  return finish(child, deadline);
}

// A user who keeps changing names in a folder they own while runs go on: a child
// process as `as` repeating `step` until the object goes.
class Attacker {
 public:
  Attacker(RunAs as, const std::function<void()>& step) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // It must not outlive a test process that dies before it can stop it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0) ::_exit(126);
      for (;;) step();
    }
  }
  ~Attacker() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {}
  }
  Attacker(const Attacker&) = delete;
  Attacker& operator=(const Attacker&) = delete;
  // False once the child has ended by itself (it could not take the identity).
  bool alive() const { return pid_ > 0 && !tooltest::hasEnded(pid_); }

 private:
  pid_t pid_ = -1;
};

// Runs `once` until it has run `runs` times or `budget` has passed, or until it gives false.
void repeat(int runs, std::chrono::seconds budget, const std::function<bool(int)>& once) {
  const Clock::time_point end = Clock::now() + budget;
  for (int i = 0; i < runs && Clock::now() < end; ++i)
    if (!once(i)) return;
}

// What must stay of a file no run may touch.
struct Untouchable {
  std::string path;
  std::string bytes;
  struct stat st;
  explicit Untouchable(const std::string& p) : path(p), bytes(tooltest::readBytes(p)), st(statOf(p)) {}
  // Empty while the file is as it was, else what changed.
  std::string change() const {
    struct stat now = statOf(path);
    if (now.st_ino != st.st_ino) return path + " was replaced";
    if (now.st_uid != st.st_uid || now.st_gid != st.st_gid) return path + " changed owner";
    if (now.st_mode != st.st_mode) return path + " changed mode";
    if (tooltest::readBytes(path) != bytes) return path + " changed content";
    return "";
  }
};

// ---- Races with the owner of a folder, as root ----

// A page with a second hard link is rewritten in place. Its name keeps being swapped
// for a link to root's secret file and back, by the user who owns the folder. Whatever
// the timing, the secret keeps its bytes, owner and mode, and every run ends well.
TEST(WritePath, HardLinkedPageSwappedForALinkToARootFile) {
  if (!isRoot()) GTEST_SKIP() << "needs root: the page's folder belongs to another user";
  TempDir dir(kNobody);
  if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
  const Pages pages = makePages(2048, kLongerBlock);
  ASSERT_TRUE(dir.put("site/s.html", kLongerSource));
  ASSERT_TRUE(dir.put("site/user/page.html", pages.oldPage));
  ASSERT_TRUE(dir.put("secret", pages.oldPage));
  ASSERT_EQ(::chmod(dir.at("secret").c_str(), 0600), 0);
  const std::string user = dir.at("site/user");
  ASSERT_EQ(::link((user + "/page.html").c_str(), (user + "/keep.txt").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(giveTo(user, kNobody));
  const Untouchable secret(dir.at("secret"));

  const std::string page = user + "/page.html", keep = user + "/keep.txt";
  const std::string asideLink = user + "/aside-link", asideFile = user + "/aside-file";
  const std::string secretPath = dir.at("secret");
  Attacker attacker(kNobody, [&] {
    ::symlink(secretPath.c_str(), asideLink.c_str());
    ::rename(asideLink.c_str(), page.c_str());
    ::link(keep.c_str(), asideFile.c_str());
    ::rename(asideFile.c_str(), page.c_str());
  });
  int updated = 0, refused = 0;
  repeat(200, std::chrono::seconds(5), [&](int i) {
    SCOPED_TRACE("run " + std::to_string(i));
    RunResult r = tooltest::runTool(dir.at("site"), {"-r", "s.html"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(secret.change(), "") << r.out;
    const std::string now = tooltest::readBytes(keep);
    EXPECT_TRUE(now == pages.oldPage || now == pages.newPage) << now.size() << " bytes\n" << r.out;
    updated += countOf(r.out, "page.html updated\n");
    refused += countOf(r.out, "page.html not updated (");
    return !HasFailure();
  });
  EXPECT_TRUE(attacker.alive()) << "the attacker could not take its identity";
  // Both sides of the race were met, so the runs above did test it.
  EXPECT_GE(updated, 1);
  EXPECT_GE(refused, 1);
}

// A page is a link to a file in a folder beside it, both the user's own; the user keeps
// swapping that folder for a link to root's folder, which holds a file of the same name
// (with the markers, so it would be updated). Root's file must never change.
TEST(WritePath, FolderOfALinkTargetSwappedForALinkToRootsFolder) {
  if (!isRoot()) GTEST_SKIP() << "needs root: the link and its folder belong to another user";
  TempDir dir(kNobody);
  if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
  const Pages pages = makePages(2048);
  ASSERT_TRUE(dir.put("site/s.html", kSource));
  ASSERT_TRUE(dir.put("site/user/real/authorized_keys", pages.oldPage));
  ASSERT_TRUE(dir.put("rootdir/authorized_keys", "ssh-ed25519 root\n" + pages.oldPage));
  ASSERT_EQ(::chmod(dir.at("rootdir/authorized_keys").c_str(), 0600), 0);
  ASSERT_EQ(::chmod(dir.at("rootdir").c_str(), 0700), 0);
  const std::string user = dir.at("site/user");
  ASSERT_EQ(::symlink("real/authorized_keys", (user + "/page.html").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(giveTo(user, kNobody));
  const Untouchable rootsFile(dir.at("rootdir/authorized_keys"));

  const std::string real = user + "/real", away = user + "/real-away", rootDir = dir.at("rootdir");
  Attacker attacker(kNobody, [&] {
    ::rename(real.c_str(), away.c_str());
    ::symlink(rootDir.c_str(), real.c_str());
    ::unlink(real.c_str());
    ::rename(away.c_str(), real.c_str());
  });
  int updated = 0, refused = 0;
  repeat(200, std::chrono::seconds(5), [&](int i) {
    SCOPED_TRACE("run " + std::to_string(i));
    RunResult r = tooltest::runTool(dir.at("site"), {"-r", "s.html"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(rootsFile.change(), "") << r.out;
    updated += countOf(r.out, "page.html updated\n");
    refused += countOf(r.out, "page.html not updated (link to a file of another owner)\n");
    return !HasFailure();
  });
  EXPECT_TRUE(attacker.alive()) << "the attacker could not take its identity";
  EXPECT_GE(updated, 1);
  EXPECT_GE(refused, 1);
}

// A page that is a link is followed only to a file of the link's own owner; then the
// file is updated and the link stays a link.
TEST(WritePath, LinkedPageFollowedOnlyToAFileOfTheSameOwner) {
  if (!isRoot()) GTEST_SKIP() << "needs root: the link belongs to another user";
  struct Case {
    const char* name;
    RunAs targetOwner;
    bool updated;
    const char* line;
  };
  const Case cases[] = {
      {"link to root's page", RunAs{0, 0}, false, "page.html not updated (link to a file of another owner)\n"},
      {"link to a page of the link's owner", kNobody, true, "page.html updated\n"},
  };
  const Pages pages = makePages(256);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir(kNobody);
    if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
    ASSERT_TRUE(dir.put("site/s.html", kSource));
    ASSERT_TRUE(dir.put("elsewhere/page.html", pages.oldPage));
    ASSERT_TRUE(dir.mkdirs("site/user"));
    const std::string target = dir.at("elsewhere/page.html"), link = dir.at("site/user/page.html");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::lchown(target.c_str(), c.targetOwner.uid, c.targetOwner.gid), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(giveTo(dir.at("site/user"), kNobody));

    RunResult r = tooltest::runTool(dir.at("site"), {"-r", "s.html"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, tooltest::kDefaultExtensions + tooltest::header(dir.at("site")) +
                         tooltest::header(dir.at("site/user")) + c.line + (c.updated ? "1" : "0") +
                         " files updated...\n");
    EXPECT_EQ(tooltest::readBytes(target), c.updated ? pages.newPage : pages.oldPage);
    const struct stat st = statOf(target);
    EXPECT_EQ(st.st_uid, c.targetOwner.uid);
    EXPECT_EQ(st.st_gid, c.targetOwner.gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
  }
}

// ---- A kill at any instant ----

// Tells when a journal's name appears in or leaves a folder.
class JournalWatch {
 public:
  enum class Event { none, created, removed };

  explicit JournalWatch(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~JournalWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  JournalWatch(const JournalWatch&) = delete;
  JournalWatch& operator=(const JournalWatch&) = delete;
  bool works() const { return fd_ >= 0; }

  // Forgets what happened so far.
  void drain() {
    while (next(std::chrono::milliseconds(0)) != Event::none) {}
  }
  // The next event about a journal within `wait`, else none.
  Event next(std::chrono::milliseconds wait) {
    for (;;) {
      while (at_ < size_) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer_ + at_);
        at_ += sizeof(inotify_event) + e->len;
        if (e->len == 0 || !hasPrefix(e->name, ".mg-journal-")) continue;
        return (e->mask & (IN_CREATE | IN_MOVED_TO)) != 0 ? Event::created : Event::removed;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return Event::none;
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n <= 0) return Event::none;
      size_ = static_cast<std::size_t>(n);
      at_ = 0;
    }
  }

 private:
  int fd_;
  alignas(inotify_event) char buffer_[8192];
  std::size_t size_ = 0;
  std::size_t at_ = 0;
};

// A large page with a second hard link is rewritten in place, and the run is killed at
// an instant at random. Right after each kill the page is its old or its new self, or a
// journal beside it holds what was overwritten; the next run then restores the page,
// says so right after the folder's header, and updates it, leaving one file under both
// names and nothing of its own.
TEST(WritePath, KilledDuringAnInPlaceRewriteIsRestoredByTheNextRun) {
  TempDir dir;
  const Pages pages = makePages(30 << 20, kLongerBlock);
  ASSERT_TRUE(dir.put("s.html", kLongerSource));
  ASSERT_TRUE(dir.put("page.html", pages.oldPage));
  ASSERT_EQ(::link(dir.at("page.html").c_str(), dir.at("other.txt").c_str()), 0);
  const ino_t inode = statOf(dir.at("page.html")).st_ino;
  const std::vector<std::string> clean{"other.txt", "page.html", "s.html"};
  const std::string head = tooltest::kDefaultExtensions + tooltest::header(dir.path());
  // Where the folder has no unnamed files, a kill may leave a named temporary file.
  const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  const bool unnamedFiles = probe >= 0;
  if (probe >= 0) ::close(probe);
  JournalWatch watch(dir.path());
  ASSERT_TRUE(watch.works()) << std::strerror(errno);

  // How long a run takes, and how long its journal exists: the middle of three runs.
  using Micros = std::chrono::microseconds;
  std::vector<Micros> runs, journals;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(overwrite(dir.at("page.html"), pages.oldPage));
    watch.drain();
    const Clock::time_point start = Clock::now();
    int outFd = -1, errFd = -1;
    pid_t pid = tooltest::startTool(dir.path(), {"s.html"}, &outFd, &errFd);
    ASSERT_GT(pid, 0);
    Clock::time_point created{}, removed{};
    for (JournalWatch::Event e; removed == Clock::time_point{} && !tooltest::hasEnded(pid);)
      if ((e = watch.next(std::chrono::milliseconds(5))) != JournalWatch::Event::none)
        (e == JournalWatch::Event::created ? created : removed) = Clock::now();
    RunResult r = tooltest::finishTool(pid, outFd, errFd);
    runs.push_back(std::chrono::duration_cast<Micros>(Clock::now() - start));
    // Gone by the end of the run at the latest.
    if (removed == Clock::time_point{}) removed = Clock::now();
    ASSERT_EQ(r.out, head + "page.html updated\n1 files updated...\n");
    ASSERT_NE(created, Clock::time_point{}) << "no journal was seen";
    journals.push_back(std::chrono::duration_cast<Micros>(removed - created));
  }
  std::sort(runs.begin(), runs.end());
  std::sort(journals.begin(), journals.end());

  int kills = 0, midRewrite = 0;
  // Kills a run after `delay`, counted from its start or, with `afterJournal`, from the
  // moment its journal appears; checks what it left, then the run that finishes the job.
  auto killOnce = [&](Micros delay, bool afterJournal) {
    SCOPED_TRACE("kill " + std::to_string(kills) + " after " + std::to_string(delay.count()) + " us" +
                 (afterJournal ? " of the journal" : ""));
    ++kills;
    // The old content again, in the same file.
    if (!overwrite(dir.at("page.html"), pages.oldPage)) {
      ADD_FAILURE() << "cannot write the page: " << std::strerror(errno);
      return;
    }
    watch.drain();
    int outFd = -1, errFd = -1;
    pid_t pid = tooltest::startTool(dir.path(), {"s.html"}, &outFd, &errFd);
    if (pid <= 0) {
      ADD_FAILURE() << "mgraft could not be started";
      return;
    }
    if (afterJournal)
      while (!tooltest::hasEnded(pid) && watch.next(std::chrono::milliseconds(5)) != JournalWatch::Event::created) {}
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    tooltest::finishTool(pid, outFd, errFd);

    const std::vector<std::string> own = ownFilesIn(dir.path());
    const bool journaled =
        std::any_of(own.begin(), own.end(), [](const std::string& n) { return hasPrefix(n, ".mg-journal-"); });
    if (unnamedFiles) {
      EXPECT_EQ(own.size(), journaled ? 1u : 0u) << own.size() << " files of the write path left";
    }
    if (journaled) {
      ++midRewrite;
    } else {
      EXPECT_TRUE(holds(dir.at("page.html"), pages.oldPage) || holds(dir.at("page.html"), pages.newPage))
          << statOf(dir.at("page.html")).st_size << " bytes and no journal";
    }

    RunResult again = tooltest::runTool(dir.path(), {"s.html"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, head + (journaled ? "page.html restored from an interrupted run\n" : "") +
                             "page.html updated\n1 files updated...\n");
    EXPECT_TRUE(holds(dir.at("page.html"), pages.newPage));
    // One file under both names: the same inode as before, with two links.
    const struct stat page = statOf(dir.at("page.html")), other = statOf(dir.at("other.txt"));
    EXPECT_EQ(page.st_ino, inode);
    EXPECT_EQ(other.st_ino, inode);
    EXPECT_EQ(page.st_nlink, 2u);
    if (unnamedFiles) {
      EXPECT_EQ(tooltest::namesIn(dir.path()), clean);
    }
  };

  // Kills spread over a whole run: one instant at random in each of `spread` equal
  // stretches. The rewrite in place is a small part of a run, and the length of a run
  // varies by more than that part lasts, so further kills come at an instant at random
  // within the journal's life, counted from its appearance.
  const int spread = 30, withinJournal = 10;
  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < spread && !HasFailure(); ++i)
    killOnce(std::chrono::duration_cast<Micros>(runs[1] * ((i + unit(random)) / spread)), false);
  const int spreadMidRewrite = midRewrite;
  for (int i = 0; i < withinJournal && !HasFailure(); ++i)
    killOnce(std::chrono::duration_cast<Micros>(journals[1] * unit(random)), true);
  std::printf("[   info   ] kills mid-rewrite: %d of %d spread over a run, %d of %d within the journal's life\n",
              spreadMidRewrite, spread, midRewrite - spreadMidRewrite, withinJournal);
  RecordProperty("kills_mid_rewrite", midRewrite);
  // The journal's case was met, or the test did not test it.
  EXPECT_GE(midRewrite, 1);
}

// A run killed while it rewrites a hard-linked page in place, right after the journal
// appeared, in the two places where no marker-mode run of the same folder finds that
// journal: a prepend run, and a page that is a link into a folder the walk never visits.
// The next run of the same kind must put the page right and leave no journal.
// Disabled: both runs now report "not updated (File exists)" for ever and leave the page
// as the kill left it.
TEST(WritePath, JournalOutsideTheMarkerWalkIsRestoredByTheNextRun) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* page;  // the file rewritten in place, under the tree's folder
    const char* link;  // a link to it in site/, or nothing
  };
  const Case cases[] = {
      {"prepend mode", {"-i", "s.html"}, "site/page.html", nullptr},
      {"page linked into a folder outside the walk", {"s.html"}, "elsewhere/page.html", "../elsewhere/page.html"},
  };
  const Pages pages = makePages(30 << 20, kLongerBlock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.put("site/s.html", kLongerSource));
    ASSERT_TRUE(dir.put(c.page, pages.oldPage));
    ASSERT_EQ(::link(dir.at(c.page).c_str(), (dir.at(c.page) + ".second").c_str()), 0);
    if (c.link != nullptr) {
      ASSERT_EQ(::symlink(c.link, dir.at("site/page.html").c_str()), 0);
    }
    const std::string folder = dir.at(c.page).substr(0, dir.at(c.page).rfind('/'));
    JournalWatch watch(folder);
    ASSERT_TRUE(watch.works()) << std::strerror(errno);
    int outFd = -1, errFd = -1;
    pid_t pid = tooltest::startTool(dir.at("site"), c.args, &outFd, &errFd);
    ASSERT_GT(pid, 0);
    while (!tooltest::hasEnded(pid) && watch.next(std::chrono::milliseconds(5)) != JournalWatch::Event::created) {}
    ::kill(pid, SIGKILL);
    tooltest::finishTool(pid, outFd, errFd);
    if (ownFilesIn(folder).empty()) GTEST_SKIP() << "the rewrite ended before the kill";

    RunResult again = tooltest::runTool(dir.at("site"), c.args);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(countOf(again.out, "not updated"), 0) << again.out;
    const std::string expected = c.link == nullptr ? kLongerSource + pages.oldPage : pages.newPage;
    EXPECT_TRUE(holds(dir.at(c.page), expected)) << again.out;
    EXPECT_EQ(ownFilesIn(folder), std::vector<std::string>{}) << again.out;
  }
}

// ---- One owner per file's recovery ----

// A page that is a link to a file with a second hard link in another folder: the job for
// the link rewrites that file in place, under its journal in the other folder, while the
// walk lists that folder and a second run does the same. Neither run may take the live
// journal for one of a killed run: the file ends new, the same file under both names, no
// run says it restored anything, and no journal stays. Every other round the second run
// is one over the other folder alone, started when the first run's journal appears, so
// that it lists the folder while the rewrite runs, and has no page of its own there to
// hide what it would do to the file.
TEST(WritePath, TwoRunsAtOnceNeverRestoreALiveJournal) {
  TempDir dir;
  const Pages pages = makePages(30 << 20, kLongerBlock);
  ASSERT_TRUE(dir.put("site/s.html", kLongerSource));
  ASSERT_TRUE(dir.put("site/b/x.inc", pages.oldPage));
  ASSERT_EQ(::link(dir.at("site/b/x.inc").c_str(), dir.at("site/b/x.second").c_str()), 0);
  ASSERT_TRUE(dir.mkdirs("site/a"));
  ASSERT_EQ(::symlink("../b/x.inc", dir.at("site/a/p.html").c_str()), 0);
  const ino_t inode = statOf(dir.at("site/b/x.inc")).st_ino;
  const std::vector<std::string> clean{"x.inc", "x.second"};
  JournalWatch watch(dir.at("site/b"));
  ASSERT_TRUE(watch.works()) << std::strerror(errno);
  int updated = 0, refused = 0;
  const int rounds = 20;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(overwrite(dir.at("site/b/x.inc"), pages.oldPage));
    watch.drain();
    int outA = -1, errA = -1, outB = -1, errB = -1;
    const pid_t a = tooltest::startTool(dir.at("site"), {"-r", "s.html"}, &outA, &errA);
    const bool listerOnly = round % 2 == 1;
    if (listerOnly)
      while (!tooltest::hasEnded(a) && watch.next(std::chrono::milliseconds(5)) != JournalWatch::Event::created) {}
    const pid_t b = listerOnly ? tooltest::startTool(dir.at("site/b"), {"../s.html"}, &outB, &errB)
                               : tooltest::startTool(dir.at("site"), {"-r", "s.html"}, &outB, &errB);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    const RunResult ra = tooltest::finishTool(a, outA, errA), rb = tooltest::finishTool(b, outB, errB);
    for (const RunResult* r : {&ra, &rb}) {
      EXPECT_EQ(r->status, 0);
      EXPECT_EQ(countOf(r->out, "restored from"), 0) << r->out;
      EXPECT_EQ(countOf(r->out, "left alone"), 0) << r->out;
      updated += countOf(r->out, "p.html updated\n");
      refused += countOf(r->out, "p.html not updated");
    }
    EXPECT_TRUE(holds(dir.at("site/b/x.inc"), pages.newPage)) << ra.out << rb.out;
    EXPECT_EQ(statOf(dir.at("site/b/x.inc")).st_ino, inode);
    EXPECT_EQ(statOf(dir.at("site/b/x.second")).st_ino, inode);
    EXPECT_EQ(tooltest::namesIn(dir.at("site/b")), clean);
  }
  // Each round, one run at least did the job.
  EXPECT_GE(updated, rounds);
  RecordProperty("second_run_refused", refused);
  std::printf("[   info   ] %d of %d runs updated the page, %d found it being rewritten by the other\n", updated,
              2 * rounds, refused);
}

// ---- Limits of the process ----

// A page whose new content is over the file-size limit is not updated, and the run goes
// on with the next page instead of dying by the limit's signal.
TEST(WritePath, PageOverTheFileSizeLimitIsReportedAndTheRunGoesOn) {
  TempDir dir;
  // One block for every page: the first page's filler takes its new content over the
  // limit, the second page is the block alone and stays under it.
  const std::string block = "<!--XSTARTX-->\n" + std::string(32 * 1024, 'n') + "\n<!--XENDX-->\n";
  const Pages big = makePages(48 * 1024, block);
  ASSERT_TRUE(dir.put("s.html", "<html>\n" + block + "</html>\n"));
  ASSERT_TRUE(dir.put("a.html", big.oldPage));
  ASSERT_TRUE(dir.put("b.html", kOldBlock));
  Launch launch;
  launch.limitResource = RLIMIT_FSIZE;
  launch.limit = 64 * 1024;
  ASSERT_GT(big.newPage.size(), launch.limit);
  ASSERT_LT(block.size(), launch.limit);
  Ended e = run(dir.path(), {"s.html"}, launch);
  EXPECT_TRUE(e.exitedWith(0)) << e.how();
  EXPECT_EQ(e.out, tooltest::kDefaultExtensions + tooltest::header(dir.path()) +
                       "a.html not updated (File too large)\nb.html updated\n1 files updated...\n");
  EXPECT_EQ(dir.get("a.html"), big.oldPage);
  EXPECT_EQ(dir.get("b.html"), block);
  EXPECT_EQ(tooltest::namesIn(dir.path()), (std::vector<std::string>{"a.html", "b.html", "s.html"}));
}

// Standard output is a pipe nobody reads any more: what the run prints is lost, but
// every page is updated and the run ends with status 0.
TEST(WritePath, ClosedOutputPipeDoesNotStopTheRun) {
  TempDir dir;
  const Pages pages = makePages(512);
  // More lines than one buffer of output holds, so writes meet the closed pipe mid-run.
  const int count = 400;
  ASSERT_TRUE(dir.put("s.html", kSource));
  for (int i = 0; i < count; ++i) ASSERT_TRUE(dir.put(pageName(i), pages.oldPage));
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  ::close(pipeFds[0]);
  Launch launch;
  launch.output = pipeFds[1];
  Child child = spawn(dir.path(), {"s.html"}, launch);
  ::close(pipeFds[1]);
  ASSERT_GT(child.pid, 0);
  Ended e = finish(child);
  EXPECT_TRUE(e.exitedWith(0)) << e.how();
  std::vector<std::string> stale;
  for (int i = 0; i < count; ++i)
    if (dir.get(pageName(i)) != pages.newPage) stale.push_back(pageName(i));
  EXPECT_EQ(stale.size(), 0u) << "not updated: " << (stale.empty() ? "" : stale.front() + " and after");
  EXPECT_EQ(ownFilesIn(dir.path()), std::vector<std::string>{});
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MG_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MG_UNDER_ADDRESS_SANITIZER 1
#endif

// A page too big for the address space the process may have is reported, and the pages
// after it are updated.
TEST(WritePath, PageTooBigForTheAddressSpaceIsReportedAndTheRunGoesOn) {
#ifdef MG_UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  TempDir dir;
  const Pages huge = makePages(200 << 20);
  ASSERT_TRUE(dir.put("s.html", kSource));
  ASSERT_TRUE(dir.put("a.html", huge.oldPage));
  ASSERT_TRUE(dir.put("b.html", kOldBlock));
  Launch launch;
  launch.limitResource = RLIMIT_AS;
  launch.limit = 150 << 20;
  Ended e = run(dir.path(), {"s.html"}, launch);
  EXPECT_TRUE(e.exitedWith(0)) << e.how();
  EXPECT_EQ(e.out, tooltest::kDefaultExtensions + tooltest::header(dir.path()) +
                       "a.html not updated (not enough memory)\nb.html updated\n1 files updated...\n");
  EXPECT_TRUE(holds(dir.at("a.html"), huge.oldPage));
  EXPECT_EQ(dir.get("b.html"), kNewBlock);
  EXPECT_EQ(tooltest::namesIn(dir.path()), (std::vector<std::string>{"a.html", "b.html", "s.html"}));
#endif
}

// ---- A stop asked by a signal ----

// A termination signal in the middle of a run whose output goes to a file: the run stops
// at a page boundary, every page written has its line in the file (nothing is lost in
// the output's buffer), there is no count line, and the process ends by that signal.
TEST(WritePath, TerminationStopsAtAPageBoundaryWithEveryLineWritten) {
  TempDir dir;
  const Pages pages = makePages(8 * 1024);
  const int count = 3000;
  ASSERT_TRUE(dir.put("site/s.html", kSource));
  for (int i = 0; i < count; ++i) ASSERT_TRUE(dir.put("site/" + pageName(i), pages.oldPage));
  const int output = ::open(dir.at("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(output, 0);
  Launch launch;
  launch.output = output;
  Child child = spawn(dir.at("site"), {"s.html"}, launch);
  ::close(output);
  ASSERT_GT(child.pid, 0);
  const std::string watched = dir.at("site/" + pageName(300));
  while (!tooltest::hasEnded(child.pid) && tooltest::readBytes(watched) != pages.newPage)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const bool endedFirst = tooltest::hasEnded(child.pid);
  ::kill(child.pid, SIGTERM);
  Ended e = finish(child);
  if (endedFirst) GTEST_SKIP() << "the run ended before the signal could be sent";

  EXPECT_TRUE(WIFSIGNALED(e.wait) && WTERMSIG(e.wait) == SIGTERM) << e.how();
  std::string expected = tooltest::kDefaultExtensions + tooltest::header(dir.at("site"));
  int fresh = 0;
  for (int i = 0; i < count; ++i) {
    const std::string now = dir.get("site/" + pageName(i));
    if (now == pages.newPage) {
      ++fresh;
      expected += pageName(i) + " updated\n";
    } else if (now != pages.oldPage) {
      ADD_FAILURE() << pageName(i) << " is neither its old nor its new self";
    }
  }
  EXPECT_GE(fresh, 300);
  EXPECT_LT(fresh, count);
  // Pages are written in listing order, one at a time, so the lines are those of the
  // fresh pages in that order, and nothing follows them.
  EXPECT_EQ(dir.get("out.txt"), expected);
  EXPECT_EQ(ownFilesIn(dir.at("site")), std::vector<std::string>{});
}

// ---- Names and kinds ----

// A FIFO named like a page is refused without waiting for a writer, whether it was there
// before the run or put in place of a page while runs go on.
TEST(WritePath, FifoInPlaceOfAPageIsRefusedWithoutHanging) {
  TempDir dir;
  const Pages pages = makePages(256);
  ASSERT_TRUE(dir.put("s.html", kSource));
  ASSERT_EQ(::mkfifo(dir.at("a.html").c_str(), 0644), 0);
  ASSERT_TRUE(dir.put("b.html", pages.oldPage));
  Ended e = run(dir.path(), {"s.html"}, {}, std::chrono::seconds(30));
  EXPECT_TRUE(e.exitedWith(0)) << e.how();
  EXPECT_EQ(e.out, tooltest::kDefaultExtensions + tooltest::header(dir.path()) +
                       "a.html not updated (not a regular file)\nb.html updated\n1 files updated...\n");
  EXPECT_TRUE(S_ISFIFO(statOf(dir.at("a.html")).st_mode));
  EXPECT_EQ(dir.get("b.html"), pages.newPage);

  // Now a page that keeps turning into a FIFO and back, between any two steps of a run.
  const std::string page = dir.at("c.html"), asideFifo = dir.at("aside-fifo"), asideFile = dir.at("aside-file");
  ASSERT_TRUE(dir.put("c.html", pages.oldPage));
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    while (!done) {
      ::mkfifo(asideFifo.c_str(), 0644);
      ::rename(asideFifo.c_str(), page.c_str());
      tooltest::writeBytes(asideFile, pages.oldPage);
      ::rename(asideFile.c_str(), page.c_str());
    }
  });
  int metFifo = 0;
  repeat(100, std::chrono::seconds(10), [&](int i) {
    SCOPED_TRACE("run " + std::to_string(i));
    Ended r = run(dir.path(), {"s.html"}, {}, std::chrono::seconds(30));
    EXPECT_TRUE(r.exitedWith(0)) << r.how() << "\n" << r.out;
    metFifo += countOf(r.out, "c.html not updated (not a regular file)\n");
    return !HasFailure();
  });
  done = true;
  swapper.join();
  EXPECT_GE(metFifo, 1);
}

// Whether the thread `tid` of this process is asleep in the kernel.
bool asleep(pid_t tid) {
  const std::string stat = tooltest::readBytes("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

// A user's link page names a FIFO or a device in a folder the user cannot list. Root's
// run learns owner and type without opening it: a FIFO's waiting writer is not released,
// and the line says what the link leads to, the owner rule first.
TEST(WritePath, LinkToAFifoOrDeviceIsJudgedWithoutOpeningIt) {
  if (!isRoot()) GTEST_SKIP() << "needs root: the link belongs to another user, the FIFO or device to root";
  struct Case {
    const char* name;
    mode_t type;
    RunAs owner;  // of the FIFO or device
    const char* line;
  };
  const Case cases[] = {
      {"FIFO of root's", S_IFIFO, RunAs{0, 0}, "page.html not updated (link to a file of another owner)\n"},
      {"FIFO of the link's owner", S_IFIFO, kNobody, "page.html not updated (not a regular file)\n"},
      {"device of root's", S_IFCHR, RunAs{0, 0}, "page.html not updated (link to a file of another owner)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir(kNobody);
    if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
    ASSERT_TRUE(dir.put("site/s.html", kSource));
    ASSERT_TRUE(dir.mkdirs("private"));
    ASSERT_TRUE(dir.mkdirs("site/user"));
    ASSERT_EQ(::chmod(dir.at("private").c_str(), 0711), 0);
    const std::string node = dir.at("private/node");
    if (::mknod(node.c_str(), c.type | 0666, c.type == S_IFCHR ? makedev(1, 3) : 0) != 0)
      GTEST_SKIP() << "cannot make the node here: " << std::strerror(errno);
    ASSERT_EQ(::lchown(node.c_str(), c.owner.uid, c.owner.gid), 0);
    ASSERT_EQ(::symlink("../../private/node", dir.at("site/user/page.html").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(giveTo(dir.at("site/user"), kNobody));

    // A writer waits for the FIFO's first reader.
    std::atomic<bool> released{false};
    std::atomic<pid_t> writerTid{0};
    std::thread writer;
    if (c.type == S_IFIFO) {
      writer = std::thread([&] {
        writerTid = static_cast<pid_t>(::syscall(SYS_gettid));
        const int fd = ::open(node.c_str(), O_WRONLY | O_CLOEXEC);
        released = true;
        if (fd >= 0) ::close(fd);
      });
      while (writerTid == 0 || !asleep(writerTid)) std::this_thread::yield();
    }

    RunResult r = tooltest::runTool(dir.at("site"), {"-r", "s.html"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, tooltest::kDefaultExtensions + tooltest::header(dir.at("site")) +
                         tooltest::header(dir.at("site/user")) + c.line + "0 files updated...\n");
    if (writer.joinable()) {
      EXPECT_FALSE(released) << "the run opened the FIFO";
      // The test's own reader lets the writer go.
      const int reader = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      writer.join();
      if (reader >= 0) ::close(reader);
    }
  }
}

#else
// Each group of tests above needs what Windows does not have.
TEST(WritePath, RacesWithTheOwnerOfAFolderAsRoot) {
  GTEST_SKIP() << "needs root, another user and symbolic links made with symlink()";
}
// WritePath.KillAtAnyInstant and StopAskedByASignal are KilledRun.* on Windows.
TEST(WritePath, LimitsOfTheProcess) {
  GTEST_SKIP() << "needs rlimits and a run started with its own standard output (fork)";
}
TEST(WritePath, FifoInPlaceOfAPage) { GTEST_SKIP() << "Windows has no FIFOs in its file system"; }
#endif

// A page whose name has the longest length a name may have is updated: the temporary
// and journal names do not grow with it.
TEST(WritePath, PageWithTheLongestNameIsUpdated) {
  struct Case {
    const char* name;
    bool hardLinked;
  };
  const Case cases[] = {{"one link", false}, {"two hard links", true}};
  const std::string name = std::string(255 - 5, 'n') + ".html";
  const Pages pages = makePages(256);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.put("s.html", kSource));
    ASSERT_TRUE(dir.put(name, pages.oldPage));
    if (c.hardLinked) {
      ASSERT_TRUE(hardLink(dir.at(name), dir.at("other.txt")));
    }
    RunResult r = tooltest::runTool(dir.path(), {"s.html"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              tooltest::kDefaultExtensions + tooltest::header(dir.path()) + name + " updated\n1 files updated...\n");
    EXPECT_EQ(dir.get(name), pages.newPage);
    std::vector<std::string> names{name, "s.html"};
    if (c.hardLinked) {
      EXPECT_EQ(dir.get("other.txt"), pages.newPage);
      names.insert(names.begin() + 1, "other.txt");
    }
    EXPECT_EQ(tooltest::namesIn(dir.path()), names);
  }
}

// ---- What a page keeps ----

#ifndef _WIN32

// The group and the mode bits of a page survive its update under a umask of 022: for a
// user who may write the page only as a member of its group (so the group is given back
// by that membership), and for root (who keeps the owner too).
TEST(WritePath, GroupAndModeKept) {
  if (!isRoot()) GTEST_SKIP() << "needs root: pages of another owner and group";
  const gid_t group = 4242;
  struct Runner {
    const char* name;
    Launch launch;
    RunAs pageOwner;
  };
  Launch asMember;
  asMember.as = kNobody;
  asMember.groups = {group};
  asMember.mask = 022;
  Launch asRoot;
  asRoot.mask = 022;
  const Runner runners[] = {
      {"as a member of the page's group", asMember, RunAs{0, group}},
      {"as root", asRoot, RunAs{kNobody.uid, group}},
  };
  const unsigned modes[] = {0664, 0666, 02775};
  const Pages pages = makePages(256);
  for (const Runner& runner : runners) {
    SCOPED_TRACE(runner.name);
    TempDir dir(kNobody);
    if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
    ASSERT_TRUE(dir.put("site/s.html", kSource));
    auto nameOf = [](unsigned mode) {
      char name[32];
      std::snprintf(name, sizeof name, "m%05o.html", mode);
      return std::string(name);
    };
    for (unsigned mode : modes) {
      const std::string path = dir.at("site/" + nameOf(mode));
      ASSERT_TRUE(dir.put("site/" + nameOf(mode), pages.oldPage));
      ASSERT_EQ(::chown(path.c_str(), runner.pageOwner.uid, runner.pageOwner.gid), 0);
      ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // The folder is the member's own: a new file may be made there, in the member's group.
    ASSERT_EQ(::chown(dir.at("site").c_str(), kNobody.uid, kNobody.gid), 0);

    Ended e = run(dir.at("site"), {"s.html"}, runner.launch);
    EXPECT_TRUE(e.exitedWith(0)) << e.how();
    EXPECT_EQ(countOf(e.out, " updated\n"), 3) << e.out;
    for (unsigned mode : modes) {
      SCOPED_TRACE(nameOf(mode));
      const std::string path = dir.at("site/" + nameOf(mode));
      EXPECT_EQ(tooltest::readBytes(path), pages.newPage);
      const struct stat st = statOf(path);
      EXPECT_EQ(st.st_gid, group);
      EXPECT_EQ(st.st_mode & 07777, mode);
      if (!runner.launch.as.other()) {
        EXPECT_EQ(st.st_uid, runner.pageOwner.uid);
      }
    }
  }
}
#else
TEST(WritePath, GroupAndModeKept) { GTEST_SKIP() << "Windows files have no owning group and no mode bits"; }
#endif

}  // namespace
