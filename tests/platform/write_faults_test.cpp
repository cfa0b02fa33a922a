// The write path under faults that no chmod race reaches reliably: each test puts its own
// operating-system calls in force (EnvOverride), fails or disturbs one of them, and
// checks that the file ends old or new, that nothing is left beside it, and that the
// failure is told.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "runtime/platform/env.hpp"
#include "runtime/platform/env_wrapper.hpp"
#include "runtime/platform/file_replacer.hpp"
#include "support/host_system.hpp"
#include "support/temp_dir.hpp"
#include "tool/tool_harness.hpp"

namespace {

using mg::platform::EnvOverride;
using mg::platform::EnvWrapper;
using mg::platform::FileReplacer;
using testsupport::hardLink;
using testsupport::TempDir;

bool replaceWith(const std::string& path, const std::vector<std::string>& pieces, std::string* reason = nullptr) {
  FileReplacer out;
  bool ok = out.begin(path.c_str());
  for (const std::string& piece : pieces) ok = ok && out.write(piece.data(), piece.size());
  ok = ok && out.commit();
  if (reason != nullptr) *reason = out.reason();
  return ok;
}

// Writes come back interrupted every other time and never take more than a few bytes.
class HesitantWrites : public EnvWrapper {
 public:
  long write(int fd, const void* data, std::size_t size) override {
    if (++calls_ % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return EnvWrapper::write(fd, data, size < 7 ? size : 7);
  }
  int calls_ = 0;
};

TEST(WriteFaults, InterruptedAndShortWritesStillWriteEverything) {
  TempDir dir;
  dir.put("page.html", "old");
  HesitantWrites calls;
  EnvOverride use(calls);
  const std::string body(3000, 'x');
  ASSERT_TRUE(replaceWith(dir.at("page.html"), {"head ", body, " tail"}));
  EXPECT_EQ(dir.get("page.html"), "head " + body + " tail");
  EXPECT_GT(calls.calls_, 800);
}

// Every other open is interrupted: the folder, the page and the second open
// of a page with several links (to rewrite it in place) are each tried again.
class InterruptedOpens : public EnvWrapper {
 public:
  int openAt(int dirFd, const char* name, unsigned flags, unsigned mode) override {
    if (++calls_ % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return EnvWrapper::openAt(dirFd, name, flags, mode);
  }
  int calls_ = 0;
};

TEST(WriteFaults, InterruptedOpensAreTriedAgain) {
  TempDir dir;
  dir.put("page.html", "old");
  dir.put("hard.html", "old");
  ASSERT_TRUE(hardLink(dir.at("hard.html"), dir.at("hard.txt")));
  InterruptedOpens calls;
  EnvOverride use(calls);
  std::string reason;
  EXPECT_TRUE(replaceWith(dir.at("page.html"), {"new"}, &reason)) << reason;
  EXPECT_TRUE(replaceWith(dir.at("hard.html"), {"new hard"}, &reason)) << reason;
  EXPECT_EQ(dir.get("page.html"), "new");
  EXPECT_EQ(dir.get("hard.txt"), "new hard");
  EXPECT_EQ(testsupport::namesIn(dir.path()), (std::vector<std::string>{"hard.html", "hard.txt", "page.html"}));
  EXPECT_GE(calls.calls_, 10);
}

TEST(WriteFaults, BufferedBytesGoBeforeALargeWrite) {
  // One byte waits in the buffer when a write too large for it arrives: it must reach
  // the file first.
  TempDir dir;
  dir.put("page.html", "old");
  const std::string large(700000, 'L');
  ASSERT_TRUE(replaceWith(dir.at("page.html"), {"a", large, "z"}));
  EXPECT_EQ(dir.get("page.html"), "a" + large + "z");
}

// Fails the close of the new content: the first close, once armed, of a file opened for
// writing (the page read is closed first where the temporary file goes at its close).
class FailingClose : public EnvWrapper {
 public:
  int openAt(int dirFd, const char* name, unsigned flags, unsigned mode) override {
    const int fd = EnvWrapper::openAt(dirFd, name, flags, mode);
    if (fd >= 0 && (flags & (mg::platform::kWriteOnly | mg::platform::kReadWrite)) != 0) written.insert(fd);
    return fd;
  }
  int openUnnamed(int dirFd, unsigned mode) override {
    const int fd = EnvWrapper::openUnnamed(dirFd, mode);
    if (fd >= 0) written.insert(fd);
    return fd;
  }
  int close(int fd) override {
    const bool wrote = written.erase(fd) > 0;
    if (armed && wrote) {
      armed = false;
      EnvWrapper::close(fd);
      errno = EIO;
      return -1;
    }
    return EnvWrapper::close(fd);
  }
  bool armed = false;
  std::set<int> written;
};

TEST(WriteFaults, FailedCloseAtTheCommitLeavesTheFile) {
  for (int links : {1, 2}) {
    SCOPED_TRACE(links);
    TempDir dir;
    dir.put("page.html", "old");
    if (links == 2) {
      ASSERT_TRUE(hardLink(dir.at("page.html"), dir.at("other.txt")));
    }
    FailingClose calls;
    EnvOverride use(calls);
    FileReplacer out;
    ASSERT_TRUE(out.begin(dir.at("page.html").c_str()));
    ASSERT_TRUE(out.write("new", 3));
    calls.armed = true;
    EXPECT_FALSE(out.commit());
    // The in-place rewrite has written the new bytes when its close fails: the old ones
    // go back from the journal, which then goes too.
    EXPECT_EQ(out.reason(), "Input/output error");
    EXPECT_EQ(dir.get("page.html"), "old");
    std::vector<std::string> names = {"page.html"};
    if (links == 2) names.insert(names.begin(), "other.txt");
    EXPECT_EQ(testsupport::namesIn(dir.path()), names);
  }
}

// The file system has no unnamed files: the temporary file gets its name at once.
class NoUnnamedFiles : public EnvWrapper {
 public:
  int openUnnamed(int, unsigned) override {
    errno = EOPNOTSUPP;
    return -1;
  }
};

TEST(WriteFaults, NamedTemporaryWhereUnnamedFilesAreMissing) {
  TempDir dir;
  dir.put("page.html", "old");
  dir.put("hard.html", "old");
  ASSERT_TRUE(hardLink(dir.at("hard.html"), dir.at("hard.txt")));
  NoUnnamedFiles calls;
  EnvOverride use(calls);
  EXPECT_TRUE(replaceWith(dir.at("page.html"), {"new"}));
  EXPECT_TRUE(replaceWith(dir.at("hard.html"), {"new hard"}));
  {
    FileReplacer out;
    ASSERT_TRUE(out.begin(dir.at("page.html").c_str()));
    ASSERT_TRUE(out.write("never", 5));
    // The named temporary file is there while the replacement is in progress...
    EXPECT_EQ(testsupport::namesIn(dir.path()).size(), 4u);
  }
  // ...and gone with the abandoned replacement.
  EXPECT_EQ(dir.get("page.html"), "new");
  EXPECT_EQ(dir.get("hard.txt"), "new hard");
  EXPECT_EQ(testsupport::namesIn(dir.path()), (std::vector<std::string>{"hard.html", "hard.txt", "page.html"}));
}

#ifndef _WIN32
// Runs `body` in a child process and gives its wait status.
template <typename Body>
int inChild(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return status;
}

// Ends the program by a termination signal right after the new content got its name.
class SignalWhileNaming : public EnvWrapper {
 public:
  int linkOpenFile(int fd, int dirFd, const char* name) override {
    int rc = EnvWrapper::linkOpenFile(fd, dirFd, name);
    ::raise(SIGTERM);
    return rc;
  }
  int openUnnamed(int dirFd, unsigned mode) override {
    if (named) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return EnvWrapper::openUnnamed(dirFd, mode);
  }
  bool named = false;
};

TEST(WriteFaults, TerminationSignalLeavesNoTemporaryFile) {
  // With the cleanup handler in force, a signal that ends the program while the new
  // content has a name (given at the commit, or at once where unnamed files are missing)
  // removes that name: only the page stays, with its old content.
  for (bool namedAtOnce : {false, true}) {
    SCOPED_TRACE(namedAtOnce ? "named at once" : "named at the commit");
    TempDir dir;
    dir.put("page.html", "old");
    int status = inChild([&] {
      mg::platform::installReplaceCleanup();
      SignalWhileNaming calls;
      calls.named = namedAtOnce;
      EnvOverride use(calls);
      FileReplacer out;
      if (!out.begin(dir.at("page.html").c_str()) || !out.write("new", 3)) ::_exit(3);
      if (namedAtOnce) ::raise(SIGTERM);
      out.commit();
      ::_exit(4);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(dir.get("page.html"), "old");
    EXPECT_EQ(testsupport::namesIn(dir.path()), std::vector<std::string>{"page.html"});
  }
}
#else
TEST(WriteFaults, TerminationSignalLeavesNoTemporaryFile) {
  GTEST_SKIP() << "needs fork (on Windows a run stopped by Ctrl+C: "
                  "KilledRun.CtrlCStopsBetweenPagesWithALineForEveryPageWritten)";
}
#endif

TEST(WriteFaults, TwoReplacementsAtOnceEachWriteTheirOwnFile) {
  TempDir dir;
  dir.put("a.html", "old a");
  dir.put("b.html", "old b");
  FileReplacer a, b;
  ASSERT_TRUE(a.begin(dir.at("a.html").c_str()));
  ASSERT_TRUE(b.begin(dir.at("b.html").c_str()));
  ASSERT_TRUE(a.write("new ", 4));
  ASSERT_TRUE(b.write("other ", 6));
  ASSERT_TRUE(a.write("a", 1));
  ASSERT_TRUE(b.write("b", 1));
  EXPECT_TRUE(a.commit());
  EXPECT_TRUE(b.commit());
  EXPECT_EQ(dir.get("a.html"), "new a");
  EXPECT_EQ(dir.get("b.html"), "other b");
}

// A disk that fills up (a small tmpfs; on Windows one the host mounts below Wine's drive Z:):
// a new content that does not fit leaves the page as it was, whether it is replaced or, with a
// second link, rewritten in place, and nothing beside it; one that fits is written.
TEST(WriteFaults, FullDiskLeavesThePageAsItWas) {
  constexpr std::size_t kDisk = 512 * 1024;
  constexpr std::size_t kRoom = 64 * 1024;
  struct Case {
    const char* name;
    std::size_t oldSize, newSize;
    bool secondLink;
    bool fits;
  };
  const Case cases[] = {
      {"replaced, fits", 1000, 8 * 1024, false, true},
      {"replaced, too big", 1000, 200 * 1024, false, false},
      {"rewritten in place, fits", 8 * 1024, 16 * 1024, true, true},
      {"rewritten in place, too big", 8 * 1024, 200 * 1024, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testsupport::SmallDisk disk(dir, "disk", kDisk);
    if (!disk.mounted()) GTEST_SKIP() << disk.error();
    const std::string old(c.oldSize, 'o');
    const std::string fresh(c.newSize, 'n');
    ASSERT_TRUE(dir.put("disk/page.html", old));
    if (c.secondLink) {
      ASSERT_TRUE(hardLink(dir.at("disk/page.html"), dir.at("disk/other.txt")));
    }
    ASSERT_TRUE(dir.put("disk/fill", std::string(kDisk - kRoom - c.oldSize, 'f')));
    std::string reason;
    const bool written = replaceWith(dir.at("disk/page.html"), {fresh}, &reason);
    EXPECT_EQ(written, c.fits) << reason;
    if (!c.fits) {
      EXPECT_EQ(reason, "No space left on device");
    }
    EXPECT_EQ(dir.get("disk/page.html"), c.fits ? fresh : old);
    if (c.secondLink) {
      EXPECT_EQ(dir.get("disk/other.txt"), c.fits ? fresh : old);
    }
    std::vector<std::string> names = {"fill", "page.html"};
    if (c.secondLink) names.insert(names.begin() + 1, "other.txt");
    EXPECT_EQ(testsupport::namesIn(dir.at("disk")), names);
  }
}

// A run on that disk says which page found no room, and goes on with the next.
TEST(WriteFaults, FullDiskInARunLeavesThePageAndGoesOn) {
  TempDir dir;
  testsupport::SmallDisk disk(dir, "disk", 512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.error();
  const std::string block = "<!--XSTARTX-->\nnew\n<!--XENDX-->\n";
  const std::string big = "<!--XSTARTX-->\n<!--XENDX-->\n" + std::string(200 * 1024, 'b') + "\n";
  const std::string small = "<!--XSTARTX-->\n<!--XENDX-->\n";
  ASSERT_TRUE(dir.put("disk/s.html", block));
  ASSERT_TRUE(dir.put("disk/a.html", big));
  ASSERT_TRUE(dir.put("disk/b.html", small));
  ASSERT_TRUE(dir.put("disk/fill", std::string(512 * 1024 - 64 * 1024 - big.size(), 'f')));
  // One page at a time: with two workers a.html's temporary file may take b.html's room first.
  const tooltest::RunResult r = tooltest::runTool(dir.at("disk"), {"--jobs=1", "s.html"});
  EXPECT_EQ(r.out, tooltest::kDefaultExtensions + tooltest::header(dir.at("disk")) +
                       "a.html not updated (No space left on device)\nb.html updated\n1 files updated...\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.get("disk/a.html"), big);
  EXPECT_EQ(dir.get("disk/b.html"), block);
  EXPECT_EQ(testsupport::namesIn(dir.at("disk")), (std::vector<std::string>{"a.html", "b.html", "fill", "s.html"}));
}

TEST(WriteFaults, ModeBitsSurviveTheUmask) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no mode bits (their attributes are FileReplacer.KeepsTheAttributes)";
#else
  const mode_t previous = ::umask(022);
  for (mode_t mode : {0664, 0666, 02775, 0600, 0604}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    dir.put("page.html", "old");
    ASSERT_EQ(::chmod(dir.at("page.html").c_str(), mode), 0);
    EXPECT_TRUE(replaceWith(dir.at("page.html"), {"new"}));
    struct stat st {};
    ASSERT_EQ(::stat(dir.at("page.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  ::umask(previous);
#endif
}

TEST(WriteFaults, GroupKeptForAMemberOfIt) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no owning group";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "taking another user's identity with a chosen group needs root";
  const gid_t team = 100;
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  dir.put("page.html", "old");
  ASSERT_EQ(::chown(dir.at("page.html").c_str(), 0, team), 0);
  ASSERT_EQ(::chmod(dir.at("page.html").c_str(), 0664), 0);
  int status = inChild([&] {
    const gid_t groups[] = {team};
    if (::setgroups(1, groups) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    std::string reason;
    if (!replaceWith(dir.at("page.html"), {"new"}, &reason)) {
      std::fprintf(stderr, "%s\n", reason.c_str());
      ::_exit(1);
    }
    ::_exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 126) GTEST_SKIP() << "could not become the user nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st {};
  ASSERT_EQ(::stat(dir.at("page.html").c_str(), &st), 0);
  EXPECT_EQ(dir.get("page.html"), "new");
  EXPECT_EQ(st.st_gid, team);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
#endif
}

}  // namespace
