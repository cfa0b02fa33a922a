// Fault injection: mgraft runs while its disk fills up, while pages disappear and
// directories lock under it, and is killed in the middle of a thousand pages. Timing decides
// which pages a fault hits, so the tests check what must hold whatever the timing: every
// page is exactly its old or its new self, no page is lost, no temporary file stays behind
// (except one from a kill), and the count line equals the number of pages that now hold
// their new content.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <dirent.h>
#include <ftw.h>
#include <sys/mount.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tool/leftovers.hpp"
#include "tool/page_fixtures.hpp"
#include "tool/page_pool.hpp"
#include "tool/tool_harness.hpp"

using tooltest::RunResult;
using tooltest::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

const std::string& kSource = tooltest::kFaultSource;

using tooltest::makePages;
using tooltest::pageName;
using tooltest::Pages;

#ifndef _WIN32
bool isRoot() { return ::geteuid() == 0; }

// Makes the user of `as` the owner of everything in `site`; a run as the caller needs nothing.
void giveTreeTo(const std::string& site, tooltest::RunAs as) {
  if (!as.other()) return;
  static tooltest::RunAs owner;
  owner = as;
  ASSERT_EQ(::nftw(
                site.c_str(),
                [](const char* p, const struct stat*, int, struct FTW*) {
                  return ::lchown(p, owner.uid, owner.gid) == 0 ? 0 : errno;
                },
                16, FTW_PHYS),
            0)
      << "cannot give " << site << " to uid " << as.uid;
}
#endif

std::vector<std::string> linesOf(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t feed = out.find('\n', at);
    if (feed == std::string::npos) feed = out.size();
    lines.push_back(out.substr(at, feed - at));
    at = feed + 1;
  }
  return lines;
}

// The number on the final "N files updated..." line, -1 when the output does not end so.
int countLine(const std::string& out) {
  std::vector<std::string> lines = linesOf(out);
  const std::string tail = " files updated...";
  if (lines.empty() || lines.back().size() <= tail.size() ||
      lines.back().compare(lines.back().size() - tail.size(), tail.size(), tail) != 0)
    return -1;
  return std::atoi(lines.back().c_str());
}

int linesEndingWith(const std::string& out, const std::string& suffix) {
  int n = 0;
  for (const std::string& line : linesOf(out))
    n += line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
  return n;
}

// A temporary file of the safe write: "." + page name + ".mg-" + six characters.
bool isTemporary(const std::string& name) { return name[0] == '.' && name.find(".mg-") != std::string::npos; }

struct Tally {
  int fresh = 0;      // pages holding their new content
  int stale = 0;      // pages holding their old content
  int temporary = 0;  // temporary files left behind
};

// Looks at every file of `dir`: each page must be exactly old or new.
void tallyDirectory(const std::string& dir, const Pages& pages, Tally& tally) {
  for (const std::string& name : tooltest::namesIn(dir)) {
    if (isTemporary(name)) {
      ++tally.temporary;
      continue;
    }
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".html") != 0 || name == "s.html") continue;
    std::string bytes = tooltest::readBytes(dir + "/" + name);
    if (bytes == pages.newPage) {
      ++tally.fresh;
    } else if (bytes == pages.oldPage) {
      ++tally.stale;
    } else {
      ADD_FAILURE() << dir << "/" << name << " is neither its old nor its new self (" << bytes.size() << " bytes)";
    }
  }
}

// Waits until the file holds `bytes`, at most `limit` and only while `over()` is false (the
// run has not ended: nothing would change the file any more); true when it holds them.
template <class Over>
bool waitForContent(const std::string& path, const std::string& bytes, std::chrono::seconds limit, Over over) {
  const Clock::time_point end = Clock::now() + limit;
  while (Clock::now() < end && !over()) {
    if (tooltest::readBytes(path) == bytes) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return tooltest::readBytes(path) == bytes;
}

#ifdef _WIN32
// The last write time of the file at `path`, read from its folder's entry without opening
// the file (an open file is one the run may not replace); 0 when it cannot be read.
std::uint64_t writeTimeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(testsupport::detail::systemPath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
}
#endif

#ifndef _WIN32
// The pages grow by more than the disk can hold: the run starts with room for some of
// them and runs out part of the way through. Pages written before that hold their new
// content, the others stay as they were, each failure is reported, and nothing is left.
TEST(FaultInjection, DiskFillsUpDuringTheRun) {
  if (!isRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  dir.mkdirs("disk");
  const std::string disk = dir.at("disk");
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "tmpfs mount refused: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};

  // Old pages of about 8 KiB; the new block adds 12 KiB to each, so all 60 new pages
  // (about 1.2 MiB) cannot fit, while the first ones find room.
  const std::string bigBlock = "<!--XSTARTX-->\n" + std::string(12 * 1024, 'n') + "\n<!--XENDX-->\n";
  const Pages pages = makePages(8000, bigBlock);
  const int count = 60;
  ASSERT_TRUE(tooltest::writeBytes(disk + "/s.html", "<html>\n" + bigBlock + "</html>\n")) << std::strerror(errno);
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(tooltest::writeBytes(disk + "/" + pageName(i), pages.oldPage))
        << pageName(i) << ": " << std::strerror(errno);

  // One page at a time, so that the pages written form a first stretch of the listing.
  RunResult r = tooltest::runTool(disk, {"--jobs=1", "s.html"});
  EXPECT_EQ(r.status, 0);
  Tally tally;
  tallyDirectory(disk, pages, tally);
  EXPECT_EQ(tally.fresh + tally.stale, count);
  EXPECT_GE(tally.fresh, 1) << r.out;
  EXPECT_GE(tally.stale, 1) << r.out;
  EXPECT_EQ(tally.temporary, 0);
  EXPECT_EQ(countLine(r.out), tally.fresh) << r.out;
  EXPECT_EQ(linesEndingWith(r.out, " updated"), tally.fresh);
  EXPECT_EQ(linesEndingWith(r.out, " not updated (No space left on device)"), tally.stale) << r.out;
  // Written pages form a prefix of the listing: the disk only fills up.
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(pageName(i));
    EXPECT_EQ(tooltest::readBytes(disk + "/" + pageName(i)), i < tally.fresh ? pages.newPage : pages.oldPage);
  }
}

// A page with a second hard link is rewritten in place once its new content has been
// written aside. With a disk that has room for that copy, for part of it, or for nothing,
// both names must show the same bytes, old or new, the count must say which, and nothing
// may be left behind.
TEST(FaultInjection, HardLinkedPageOnAFullDisk) {
  if (!isRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  struct Case {
    const char* name;
    long freeKiB;  // room left on the disk before the run
  };
  const Case cases[] = {
      {"room for two copies", 600}, {"room for one copy", 260}, {"room for half a copy", 100}, {"no room", 0}};
  const std::string bigBlock = "<!--XSTARTX-->\n" + std::string(200 * 1024, 'n') + "\n<!--XENDX-->\n";
  const Pages pages = makePages(8000, bigBlock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.mkdirs("disk");
    const std::string disk = dir.at("disk");
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m") != 0)
      GTEST_SKIP() << "tmpfs mount refused: " << std::strerror(errno);
    struct Unmount {
      std::string at;
      ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    ASSERT_TRUE(tooltest::writeBytes(disk + "/s.html", "<html>\n" + bigBlock + "</html>\n")) << std::strerror(errno);
    ASSERT_TRUE(tooltest::writeBytes(disk + "/page.html", pages.oldPage)) << std::strerror(errno);
    ASSERT_EQ(::link((disk + "/page.html").c_str(), (disk + "/other-name.txt").c_str()), 0);
    // Fill the disk, then give back the room the case asks for.
    const std::string hog = disk + "/hog.bin";
    int fd = ::open(hog.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string chunk(4096, 'h');
    off_t size = 0;
    while (::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size())) size += 4096;
    ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, size - c.freeKiB * 1024)), 0);
    ::close(fd);

    RunResult r = tooltest::runTool(disk, {"s.html"});
    EXPECT_EQ(r.status, 0);
    const std::string bytes = tooltest::readBytes(disk + "/page.html");
    EXPECT_TRUE(bytes == pages.oldPage || bytes == pages.newPage) << bytes.size() << " bytes\n" << r.out;
    EXPECT_EQ(tooltest::readBytes(disk + "/other-name.txt"), bytes);
    EXPECT_EQ(countLine(r.out), bytes == pages.newPage ? 1 : 0) << r.out;
    EXPECT_EQ(tooltest::namesIn(disk), (std::vector<std::string>{"hog.bin", "other-name.txt", "page.html", "s.html"}));
  }
}

#endif  // On Windows the full disk is WriteFaults.FullDisk* (the host's tmpfs).

// Pages are moved out of the directory (into one the walk does not visit) while the walk
// is under way, after it has listed them. A page that is gone when the walk reaches it is
// passed over; one moved at the same moment as its update may end up old or new, in
// either place; none may be lost or half-written, and the count must match.
TEST(FaultInjection, PagesDisappearBetweenListingAndReading) {
  TempDir dir;
  const Pages pages = makePages(64 * 1024);
  const int count = 300;
  dir.put("s.html", kSource);
  dir.mkdirs("gone");
  for (int i = 0; i < count; ++i) dir.put(pageName(i), pages.oldPage);

  int outFd = -1, errFd = -1;
  pid_t pid = tooltest::startTool(dir.path(), {"s.html"}, &outFd, &errFd);
  ASSERT_GT(pid, 0);
  std::atomic<bool> done{false};
  std::thread mover([&] {
    // The walk has listed the directory once the first page has changed.
    if (!waitForContent(dir.at(pageName(0)), pages.newPage, std::chrono::seconds(20), [&] { return done.load(); }))
      return;
    for (int i = 3; i < count && !done; i += 5)
      ::rename(dir.at(pageName(i)).c_str(), dir.at("gone/" + pageName(i)).c_str());
  });
  RunResult r = tooltest::finishTool(pid, outFd, errFd);
  done = true;
  mover.join();

  EXPECT_EQ(r.status, 0);
  Tally here, gone;
  tallyDirectory(dir.path(), pages, here);
  tallyDirectory(dir.at("gone"), pages, gone);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(pageName(i));
    EXPECT_TRUE(tooltest::exists(dir.at(pageName(i))) || tooltest::exists(dir.at("gone/" + pageName(i))));
  }
  EXPECT_EQ(here.temporary + gone.temporary, 0);
  EXPECT_EQ(countLine(r.out), here.fresh + gone.fresh) << r.out;
  EXPECT_EQ(linesEndingWith(r.out, " updated"), here.fresh + gone.fresh);
  EXPECT_GE(here.fresh, 1);
}

#ifndef _WIN32
// Directories lose their permissions while the walk runs: one while the walk is inside
// it, one before the walk gets there. The walk must come back out, go on with the other
// directories, and leave every page whole.
TEST(FaultInjection, DirectoriesLockedDuringTheWalk) {
  const tooltest::RunAs as = tooltest::unprivileged();
  TempDir dir(as);
  if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
  const Pages pages = makePages(16 * 1024);
  const int dirs = 16, perDir = 20;
  const int lockedInside = 3, lockedAhead = 11;
  const std::string site = dir.at("site");
  dir.put("site/s.html", kSource);
  auto dirName = [](int d) {
    char name[16];
    std::snprintf(name, sizeof name, "d%02d", d);
    return std::string(name);
  };
  for (int d = 0; d < dirs; ++d)
    for (int i = 0; i < perDir; ++i) dir.put("site/" + dirName(d) + "/" + pageName(i), pages.oldPage);

  ASSERT_NO_FATAL_FAILURE(giveTreeTo(site, as));

  int outFd = -1, errFd = -1;
  pid_t pid = tooltest::startTool(site, {"-r", "s.html"}, &outFd, &errFd, as);
  ASSERT_GT(pid, 0);
  std::atomic<bool> done{false};
  std::thread locker([&] {
    const std::string inside = site + "/" + dirName(lockedInside);
    if (!waitForContent(inside + "/" + pageName(perDir / 2), pages.newPage, std::chrono::seconds(20),
                        [&] { return done.load(); }))
      return;
    ::chmod(inside.c_str(), 0);
    ::chmod((site + "/" + dirName(lockedAhead)).c_str(), 0);
  });
  RunResult r = tooltest::finishTool(pid, outFd, errFd);
  done = true;
  locker.join();
  ::chmod((site + "/" + dirName(lockedInside)).c_str(), 0755);
  ::chmod((site + "/" + dirName(lockedAhead)).c_str(), 0755);
  // The tree and the binary were made reachable, so only a refused identity is the system's doing.
  if (r.status == 126 && !r.launchFault.empty()) GTEST_SKIP() << r.launchFault;
  ASSERT_EQ(r.launchFault, "") << "exit status " << r.status;

  EXPECT_EQ(r.status, 0);
  Tally total;
  for (int d = 0; d < dirs; ++d) {
    SCOPED_TRACE(dirName(d));
    Tally one;
    tallyDirectory(site + "/" + dirName(d), pages, one);
    EXPECT_EQ(one.fresh + one.stale, perDir);
    // Every directory that kept its permissions was walked whole.
    if (d != lockedInside && d != lockedAhead) {
      EXPECT_EQ(one.fresh, perDir) << r.out;
    }
    total.fresh += one.fresh;
    // A lock that falls between naming the new content and renaming it over the page
    // leaves a file nobody may remove any more; the run must then say so. Each worker
    // of the pool has at most one such page in hand, and the walk may already have
    // given the folder locked ahead of it to the workers.
    if (d == lockedInside || d == lockedAhead) {
      EXPECT_LE(one.temporary, 16);
    } else {
      EXPECT_EQ(one.temporary, 0);
    }
    total.temporary += one.temporary;
  }
  EXPECT_EQ(total.temporary, linesEndingWith(r.out, " left behind)")) << r.out;
  EXPECT_EQ(countLine(r.out), total.fresh) << r.out;
  EXPECT_EQ(linesEndingWith(r.out, " updated"), total.fresh);
}

// A directory ahead of the walk is swapped for a link to a directory outside the tree.
// The walk must not follow it: the pages outside keep every byte.
TEST(FaultInjection, DirectorySwappedForALinkDuringTheWalk) {
  TempDir dir;
  const Pages pages = makePages(16 * 1024);
  const int dirs = 12, perDir = 20, swapped = 8;
  const std::string site = dir.at("site");
  auto dirName = [](int d) {
    char name[16];
    std::snprintf(name, sizeof name, "d%02d", d);
    return std::string(name);
  };
  dir.put("site/s.html", kSource);
  for (int d = 0; d < dirs; ++d)
    for (int i = 0; i < perDir; ++i) dir.put("site/" + dirName(d) + "/" + pageName(i), pages.oldPage);
  for (int i = 0; i < perDir; ++i) dir.put("outside/" + pageName(i), pages.oldPage);

  int outFd = -1, errFd = -1;
  pid_t pid = tooltest::startTool(site, {"-r", "s.html"}, &outFd, &errFd);
  ASSERT_GT(pid, 0);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    if (!waitForContent(site + "/" + dirName(1) + "/" + pageName(0), pages.newPage, std::chrono::seconds(20),
                        [&] { return done.load(); }))
      return;
    const std::string target = site + "/" + dirName(swapped);
    ::rename(target.c_str(), (site + "/moved").c_str());
    ::symlink(dir.at("outside").c_str(), target.c_str());
  });
  RunResult r = tooltest::finishTool(pid, outFd, errFd);
  done = true;
  swapper.join();

  EXPECT_EQ(r.status, 0);
  for (int i = 0; i < perDir; ++i) {
    SCOPED_TRACE(pageName(i));
    EXPECT_EQ(dir.get("outside/" + pageName(i)), pages.oldPage);
  }
  Tally total;
  for (const std::string& sub : tooltest::namesIn(site)) {
    if (sub == "s.html" || sub == dirName(swapped)) continue;
    tallyDirectory(site + "/" + sub, pages, total);
  }
  EXPECT_EQ(total.fresh + total.stale, dirs * perDir);  // the moved directory included
  EXPECT_EQ(total.temporary, 0);
  EXPECT_EQ(countLine(r.out), total.fresh) << r.out;
}

// What the locker of a write saw: the open file it took for the write, and how far the
// write had come once the directory was locked.
struct LockDuringWrite {
  std::string file;            // where the run's descriptor of that file led, empty when none was seen
  long long bytesAtLock = -1;  // the file's size right after the lock, -1 when it was gone
  std::string lastError;       // why the run's open files could not be looked at, if ever
};

// Watches the open files of the run `pid` until one in `folder` other than `page` shows up
// (the file the new content goes to, named or not), then locks `folder` and measures that
// file. Stops when `done` is set.
LockDuringWrite lockWhileWriting(pid_t pid, const std::string& folder, const std::string& page,
                                 const std::atomic<bool>& done) {
  LockDuringWrite seen;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  auto linkOf = [](const std::string& at) {
    char target[4096];
    ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
  };
  const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
  while (!done && Clock::now() < end) {
    DIR* d = ::opendir(fds.c_str());
    if (d == nullptr) {
      // A child that has changed its identity may be closed to the caller until it runs mgraft.
      seen.lastError = fds + ": " + std::strerror(errno);
    }
    std::string writing;
    while (d != nullptr && writing.empty()) {
      dirent* e = ::readdir(d);
      if (e == nullptr) break;
      const std::string at = fds + "/" + e->d_name;
      const std::string path = linkOf(at);
      if (path.rfind(folder + "/", 0) == 0 && path != page) writing = at;
    }
    if (d != nullptr) ::closedir(d);
    if (!writing.empty()) {
      seen.file = linkOf(writing);
      EXPECT_EQ(::chmod(folder.c_str(), 0), 0) << std::strerror(errno);
      struct stat st {};
      if (::stat(writing.c_str(), &st) == 0 && linkOf(writing) == seen.file) seen.bytesAtLock = st.st_size;
      return seen;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return seen;
}

// The directory of a large page is locked while its new content is being written: the
// run holds the file the content goes to open in that directory, and that file is still
// short of the new page. Nothing can be put in place of the page any more, so the page
// must stay as it was, the count must say nothing was written, and the run must say why.
// An unnamed file goes with its descriptor; one with a name cannot be removed from the
// locked directory, and the run must then name it.
TEST(FaultInjection, DirectoryLockedDuringAWriteLeavesNoTemporaryFile) {
  const tooltest::RunAs as = tooltest::unprivileged();
  TempDir dir(as);
  if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
  const std::string site = dir.at("site");
  const std::string locked = site + "/d";
  const Pages pages = makePages(64 * 1024 * 1024);
  ASSERT_TRUE(dir.put("site/s.html", kSource));
  ASSERT_TRUE(dir.put("site/d/big.html", pages.oldPage));
  ASSERT_NO_FATAL_FAILURE(giveTreeTo(site, as));
  int outFd = -1, errFd = -1;
  pid_t pid = tooltest::startTool(site, {"-r", "s.html"}, &outFd, &errFd, as);
  ASSERT_GT(pid, 0);
  std::atomic<bool> done{false};
  LockDuringWrite seen;
  std::thread locker([&] { seen = lockWhileWriting(pid, locked, locked + "/big.html", done); });
  RunResult r = tooltest::finishTool(pid, outFd, errFd);
  done = true;
  locker.join();
  ::chmod(locked.c_str(), 0755);
  if (r.status == 126 && !r.launchFault.empty()) GTEST_SKIP() << r.launchFault;
  ASSERT_EQ(r.launchFault, "") << "exit status " << r.status;
  EXPECT_EQ(r.status, 0);

  // Whatever the timing, the page is whole and the count agrees with it.
  const std::string now = tooltest::readBytes(locked + "/big.html");
  ASSERT_TRUE(now == pages.oldPage || now == pages.newPage) << now.size() << " bytes\n" << r.out;
  EXPECT_EQ(countLine(r.out), now == pages.newPage ? 1 : 0) << r.out;
  if (seen.file.empty())
    GTEST_SKIP() << "the locker never saw the write, so the lock could not be placed in time"
                 << (seen.lastError.empty() ? "" : " (last error: " + seen.lastError + ")");
  if (seen.bytesAtLock < 0 || seen.bytesAtLock >= static_cast<long long>(pages.newPage.size()))
    GTEST_SKIP() << "the lock came after the write of " << seen.file << " had ended ("
                 << (seen.bytesAtLock < 0 ? std::string("file closed") : std::to_string(seen.bytesAtLock) + " bytes")
                 << ")";

  EXPECT_EQ(now, pages.oldPage) << "locked after " << seen.bytesAtLock << " bytes of " << seen.file;
  EXPECT_EQ(countLine(r.out), 0) << r.out;
  const std::string failed = "big.html not updated (";
  std::string line;
  for (const std::string& l : linesOf(r.out))
    if (l.rfind(failed, 0) == 0) line = l;
  ASSERT_GT(line.size(), failed.size() + 1) << r.out;
  EXPECT_EQ(line.back(), ')') << line;
  // A file of the run's own making in the page's folder that has no name is shown by the
  // system as "<folder>/<something> (deleted)".
  const std::string deleted = " (deleted)";
  const bool unnamed = seen.file.size() > deleted.size() &&
                       seen.file.compare(seen.file.size() - deleted.size(), deleted.size(), deleted) == 0;
  if (unnamed) {
    EXPECT_EQ(line.find("left behind"), std::string::npos) << line;
    EXPECT_EQ(tooltest::namesIn(locked), std::vector<std::string>{"big.html"}) << r.out;
  } else {
    const std::string name = seen.file.substr(locked.size() + 1);
    EXPECT_NE(line.find(name + " left behind"), std::string::npos) << line;
    EXPECT_EQ(tooltest::namesIn(locked), (std::vector<std::string>{"big.html", name})) << r.out;
  }
}

#else
TEST(FaultInjection, DirectoriesLockedOrSwappedDuringTheWalk) {
  GTEST_SKIP() << "a folder is locked with permission bits and swapped for a link made with symlink(), which "
                  "Windows does not have";
}
#endif

// A run over a thousand pages killed outright part of the way through. Pages are handled
// one after another in listing order, so the new ones must be exactly a first stretch of
// the listing; at most the one temporary file of the page in hand may stay. A second run
// then finishes the job and is not misled by that file.
TEST(FaultInjection, KilledRunOverAThousandPages) {
  // One page at a time, the new pages are exactly a first stretch of the listing; with
  // the pool, but for the pages in flight (no new page lies further than the pool's
  // bound of waiting pages after the first old one), and each worker may leave one
  // temporary file.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int window;
    int temporaries;
  };
  const Case cases[] = {{"one page at a time", {"--jobs=1", "s.html"}, 0, 1},
                        {"the pool", {"--jobs=4", "s.html"}, static_cast<int>(mgraft::PagePool::pagesAhead(4)), 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Pages pages = makePages(4 * 1024);
    const int count = 1000;
    dir.put("s.html", kSource);
    for (int i = 0; i < count; ++i) dir.put(pageName(i), pages.oldPage);

    int outFd = -1, errFd = -1;
    pid_t pid = tooltest::startTool(dir.path(), c.args, &outFd, &errFd);
    ASSERT_GT(pid, 0);
#ifdef _WIN32
    // Watched by its folder's entry: a page the test held open would not be updated.
    const std::string watched = dir.at(pageName(300));
    const std::uint64_t written = writeTimeOf(watched);
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
         Clock::now() < end && !tooltest::hasEnded(pid) && writeTimeOf(watched) == written;)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
#else
    waitForContent(dir.at(pageName(300)), pages.newPage, std::chrono::seconds(30),
                   [&] { return tooltest::hasEnded(pid); });
#endif
    tooltest::killTool(pid);
    tooltest::finishTool(pid, outFd, errFd);

    Tally tally;
    tallyDirectory(dir.path(), pages, tally);
    EXPECT_EQ(tally.fresh + tally.stale, count);
    EXPECT_LE(tally.temporary, c.temporaries);
    EXPECT_GE(tally.fresh, 1);
    int firstOld = count;
    for (int i = 0; i < count && firstOld == count; ++i)
      if (dir.get(pageName(i)) == pages.oldPage) firstOld = i;
    for (int i = firstOld + c.window + 1; i < count; ++i) {
      SCOPED_TRACE(pageName(i));
      EXPECT_EQ(dir.get(pageName(i)), pages.oldPage);
    }

    RunResult again = tooltest::runTool(dir.path(), c.args);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(countLine(again.out), count);
    Tally after;
    tallyDirectory(dir.path(), pages, after);
    EXPECT_EQ(after.fresh, count);
    // The kill's leftover is removed by the next run where it can prove it its own.
    EXPECT_EQ(after.temporary, tooltest::leftoversProvable(dir.path()) ? 0 : tally.temporary);
  }
}

}  // namespace
