// removeLeftover: a killed run's named temporary file is removed only when it proves
// itself the program's own and dead, and anything else under such a name stays.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/platform/env.hpp"
#include "runtime/platform/temporary_files.hpp"
#include "support/held_folder.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace platform = mg::platform;
using platform::LeftoverOutcome;
using platform::os;
using testsupport::TempDir;

using Folder = testsupport::HeldFolder;

// Opens `name` of the folder for writing; -1 when it cannot.
int openFile(const Folder& folder, const std::string& name) {
  return platform::openRetrying(folder.fd, name.c_str(), platform::kReadWrite | platform::kNoFollow);
}

// Gives the file the mark of the file `markOf` (itself when empty); false when it cannot.
bool mark(const Folder& folder, const std::string& name, const std::string& markOf = "") {
  const int fd = openFile(folder, name), source = openFile(folder, markOf.empty() ? name : markOf);
  platform::FileInfo info;
  const bool done = fd >= 0 && source >= 0 && os().fileInfo(source, info) == 0 &&
                    os().setMark(fd, platform::temporaryMark(info)) == 0;
  if (fd >= 0) os().close(fd);
  if (source >= 0) os().close(source);
  return done;
}

TEST(Leftovers, OnlyAMarkedUnheldTemporaryFileIsRemoved) {
  TempDir probe;
  ASSERT_TRUE(probe.put(".mg-probeprobepr", "x"));
  {
    Folder folder(probe.path());
    if (!mark(folder, ".mg-probeprobepr"))
      GTEST_SKIP() << "files here take no mark of the program's own, so no leftover is ever removed";
  }
  const std::string name = ".mg-AbCdEfGh-_12";
  ASSERT_TRUE(platform::isTemporaryName(name));
  struct Case {
    const char* what;
    std::function<bool(const TempDir&, const Folder&, int& held)> make;  // false: cannot be made here
    LeftoverOutcome expected;
  };
  const Case cases[] = {
      {"a marked temporary file nobody holds",
       [&](const TempDir& d, const Folder& f, int&) { return d.put(name, "page") && mark(f, name); },
       LeftoverOutcome::removed},
      {"a file of the same name without the mark",
       [&](const TempDir& d, const Folder&, int&) { return d.put(name, "someone's own"); }, LeftoverOutcome::kept},
      {"a marked temporary file a live run holds",
       [&](const TempDir& d, const Folder& f, int& held) {
         if (!d.put(name, "page") || !mark(f, name)) return false;
         held = openFile(f, name);
         return held >= 0 && os().lockFile(held, false) == 0;
       },
       LeftoverOutcome::kept},
      {"a file bearing the mark of another file (a copy)",
       [&](const TempDir& d, const Folder& f, int&) {
         return d.put("original", "page") && d.put(name, "page") && mark(f, name, "original");
       },
       LeftoverOutcome::kept},
      {"a marked file with a second link",
       [&](const TempDir& d, const Folder& f, int&) {
         return d.put(name, "page") && mark(f, name) && testsupport::hardLink(d.at(name), d.at("second"));
       },
       LeftoverOutcome::kept},
      {"a marked file under a name too short",
       [&](const TempDir& d, const Folder& f, int&) { return d.put(".mg-short", "page") && mark(f, ".mg-short"); },
       LeftoverOutcome::kept},
      {"a marked file under a journal's name",
       [&](const TempDir& d, const Folder& f, int&) {
         return d.put(".mg-journal-1a2b", "page") && mark(f, ".mg-journal-1a2b");
       },
       LeftoverOutcome::kept},
#ifndef _WIN32
      {"a FIFO under a temporary name",
       [&](const TempDir& d, const Folder&, int&) { return ::mkfifo(d.at(name).c_str(), 0600) == 0; },
       LeftoverOutcome::kept},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Folder folder(dir.path());
    ASSERT_GE(folder.fd, 0);
    int held = -1;
    ASSERT_TRUE(c.make(dir, folder, held));
    const std::vector<std::string> before = testsupport::namesIn(dir.path());
    for (const std::string& entry : before)
      EXPECT_EQ(
          platform::removeLeftover(folder.fd, entry),
          entry == name || entry == ".mg-short" || entry == ".mg-journal-1a2b" ? c.expected : LeftoverOutcome::kept)
          << entry;
    if (c.expected == LeftoverOutcome::removed) {
      EXPECT_FALSE(testsupport::exists(dir.at(name)));
    } else {
      EXPECT_EQ(testsupport::namesIn(dir.path()), before);
    }
    if (held >= 0) os().close(held);
  }
}

#ifndef _WIN32
// A temporary file whose name carries a run is judged by that run alone: removed only when
// the run is provably over, kept for a live run and for one this system cannot see.
TEST(Leftovers, ANameThatCarriesARunIsRemovedOnlyOnceThatRunIsOver) {
  const platform::RunIdentity& me = platform::runIdentity();
  if (!me.proven) GTEST_SKIP() << "this system cannot tell whether a run still runs";
  auto changed = [&](auto change) {
    platform::RunIdentity run = me;
    change(run);
    return run;
  };
  struct Case {
    const char* what;
    platform::RunIdentity run;
    bool fifo;
    bool secondLink;
    LeftoverOutcome expected;
  };
  // Another process that runs: this one's parent, as another run would be.
  platform::RunIdentity other = me;
  other.pid = static_cast<std::uint32_t>(::getppid());
  ASSERT_EQ(platform::os().processStart(other.pid, other.start), 0);
  const Case cases[] = {
      {"this run, still running", me, false, false, LeftoverOutcome::kept},
      {"another run, still running", other, false, false, LeftoverOutcome::kept},
      {"a run of another process's id that started at another time",
       [&] {
         platform::RunIdentity r = other;
         r.start += 1;
         return r;
       }(),
       false, false, LeftoverOutcome::removed},
      {"a run of this process id that started at another time", changed([](platform::RunIdentity& r) { r.start += 1; }),
       false, false, LeftoverOutcome::removed},
      {"a run whose process runs no more", changed([](platform::RunIdentity& r) { r.pid = (1u << 22) - 1; }), false,
       false, LeftoverOutcome::removed},
      {"a run of an earlier boot", changed([](platform::RunIdentity& r) { r.boot ^= 1; }), false, false,
       LeftoverOutcome::removed},
      {"a run of another machine", changed([](platform::RunIdentity& r) {
         r.machine ^= 1;
         r.boot ^= 1;
       }),
       false, false, LeftoverOutcome::kept},
      {"a run among other process ids", changed([](platform::RunIdentity& r) {
         r.space ^= 1;
         r.start += 1;
       }),
       false, false, LeftoverOutcome::kept},
      {"a FIFO under an ended run's name", changed([](platform::RunIdentity& r) { r.start += 1; }), true, false,
       LeftoverOutcome::kept},
      {"a file with a second link under an ended run's name", changed([](platform::RunIdentity& r) { r.start += 1; }),
       false, true, LeftoverOutcome::kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Folder folder(dir.path());
    ASSERT_GE(folder.fd, 0);
    const std::string name = platform::runTemporaryName(c.run, 12345);
    ASSERT_TRUE(platform::isTemporaryName(name)) << name;
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(dir.at(name).c_str(), 0600), 0);
    } else {
      ASSERT_TRUE(dir.put(name, "page"));
    }
    if (c.secondLink) {
      ASSERT_TRUE(testsupport::hardLink(dir.at(name), dir.at("second")));
    }
    const std::vector<std::string> before = testsupport::namesIn(dir.path());
    EXPECT_EQ(platform::removeLeftover(folder.fd, name), c.expected);
    if (c.expected == LeftoverOutcome::removed) {
      EXPECT_FALSE(testsupport::exists(dir.at(name)));
    } else {
      EXPECT_EQ(testsupport::namesIn(dir.path()), before);
    }
  }
}

#endif

// The run's names: of fixed length whatever the page, each one its own, and this run's.
TEST(Leftovers, TemporaryNamesOfAProvenRunCarryIt) {
  const platform::RunIdentity& me = platform::runIdentity();
  if (!me.proven) GTEST_SKIP() << "this system cannot tell whether a run still runs";
  const std::string first = platform::temporaryName(), second = platform::temporaryName();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.size(), second.size());
  EXPECT_TRUE(platform::isTemporaryName(first));
  // Both carry this run: the letters before the random ones are the run's own.
  const std::string own = platform::runTemporaryName(me, 0);
  EXPECT_EQ(first.substr(0, own.size() - 7), own.substr(0, own.size() - 7));
}

#ifndef _WIN32
// A process's start is when it started, whatever it does since: it stays the same while the
// process grows, and a child started later starts no earlier.
TEST(Leftovers, AProcessStartStaysWhileItRuns) {
  std::uint64_t before = 0;
  if (platform::os().processStart(static_cast<std::uint32_t>(::getpid()), before) != 0)
    GTEST_SKIP() << "this system cannot tell when a process started";
  std::vector<char> grown(std::size_t{64} << 20, 'x');
  std::uint64_t after = 0;
  ASSERT_EQ(platform::os().processStart(static_cast<std::uint32_t>(::getpid()), after), 0);
  EXPECT_EQ(after, before) << grown[grown.size() / 2];
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  std::uint64_t child = 0;
  EXPECT_EQ(platform::os().processStart(static_cast<std::uint32_t>(pid), child), 0);
  EXPECT_GE(child, before);
  // In clock ticks since the boot: the child started a moment ago.
  double uptime = 0;
  if (std::FILE* file = std::fopen("/proc/uptime", "r")) {
    if (std::fscanf(file, "%lf", &uptime) != 1) uptime = 0;
    std::fclose(file);
  }
  EXPECT_NEAR(static_cast<double>(child) / static_cast<double>(::sysconf(_SC_CLK_TCK)), uptime, 10.0);
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Reaped, it runs no more.
  EXPECT_EQ(platform::os().processStart(static_cast<std::uint32_t>(pid), child), -1);
  EXPECT_EQ(errno, ESRCH);
}

// A forked child is another process: it asks who it is again.
TEST(Leftovers, AForkedChildIsAnotherRun) {
  const platform::RunIdentity& me = platform::runIdentity();
  if (!me.proven) GTEST_SKIP() << "this system cannot tell whether a run still runs";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const platform::RunIdentity& child = platform::runIdentity();
    ::_exit(child.proven && child.pid == static_cast<std::uint32_t>(::getpid()) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
#endif

}  // namespace
