// Fault injection: mgraft runs while its disk fills up, while pages disappear and
// directories lock under it, and is killed in the middle of a thousand pages. Timing decides
// which pages a fault hits, so the tests check what must hold whatever the timing: every
// page is exactly its old or its new self, no page is lost, no temporary file stays behind
// (except one from a kill), and the count line equals the number of pages that now hold
// their new content.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tool/tool_harness.hpp"

using tooltest::RunResult;
using tooltest::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kSource = "<html>\n<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n</html>\n";
const std::string kNewBlock = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n";
const std::string kOldBlock = "<!--XSTARTX-->\n<nav>old</nav>\n<!--XENDX-->\n";

struct Pages {
  std::string oldPage;
  std::string newPage;
};

// Pages with `fillerBytes` of short lines after the block; the new page holds `newBlock`.
Pages makePages(std::size_t fillerBytes, const std::string& newBlock = kNewBlock) {
  std::string filler;
  while (filler.size() < fillerBytes) filler += "<p>a line of filler text in the page</p>\n";
  return {"<p>top</p>\n" + kOldBlock + filler, "<p>top</p>\n" + newBlock + filler};
}

std::string pageName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "p%04d.html", i);
  return name;
}

bool isRoot() { return ::geteuid() == 0; }

// Root passes every permission check, so as root the run is made as the user nobody, in
// a tree (`site`, inside `dir`) that user owns.
void runAsNobodyWhenRoot(TempDir& dir, const std::string& site, tooltest::RunAs& as) {
  if (!isRoot()) return;
  as = {65534, 65534};
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ::nftw(site.c_str(), [](const char* p, const struct stat*, int, struct FTW*) {
    return ::chown(p, 65534, 65534) == 0 ? 0 : 1;
  }, 16, FTW_PHYS);
}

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

// Waits, at most `limit`, until the file holds `bytes`; true when it does.
bool waitForContent(const std::string& path, const std::string& bytes, std::chrono::seconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (tooltest::readBytes(path) == bytes) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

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
  tooltest::writeBytes(disk + "/s.html", "<html>\n" + bigBlock + "</html>\n");
  for (int i = 0; i < count; ++i) tooltest::writeBytes(disk + "/" + pageName(i), pages.oldPage);

  RunResult r = tooltest::runTool(disk, {"s.html"});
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
  const Case cases[] = {{"room for two copies", 600}, {"room for one copy", 260}, {"room for half a copy", 100},
                        {"no room", 0}};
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
    tooltest::writeBytes(disk + "/s.html", "<html>\n" + bigBlock + "</html>\n");
    tooltest::writeBytes(disk + "/page.html", pages.oldPage);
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
  std::thread mover([&] {
    // The walk has listed the directory once the first page has changed.
    waitForContent(dir.at(pageName(0)), pages.newPage, std::chrono::seconds(20));
    for (int i = 3; i < count; i += 5) ::rename(dir.at(pageName(i)).c_str(), dir.at("gone/" + pageName(i)).c_str());
  });
  RunResult r = tooltest::finishTool(pid, outFd, errFd);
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

// Directories lose their permissions while the walk runs: one while the walk is inside
// it, one before the walk gets there. The walk must come back out, go on with the other
// directories, and leave every page whole.
TEST(FaultInjection, DirectoriesLockedDuringTheWalk) {
  TempDir dir;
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

  tooltest::RunAs as;
  ASSERT_NO_FATAL_FAILURE(runAsNobodyWhenRoot(dir, site, as));

  int outFd = -1, errFd = -1;
  pid_t pid = tooltest::startTool(site, {"-r", "s.html"}, &outFd, &errFd, as);
  ASSERT_GT(pid, 0);
  std::thread locker([&] {
    const std::string inside = site + "/" + dirName(lockedInside);
    waitForContent(inside + "/" + pageName(perDir / 2), pages.newPage, std::chrono::seconds(20));
    ::chmod(inside.c_str(), 0);
    ::chmod((site + "/" + dirName(lockedAhead)).c_str(), 0);
  });
  RunResult r = tooltest::finishTool(pid, outFd, errFd);
  locker.join();
  if (r.status == 126) GTEST_SKIP() << "could not switch to the user nobody";
  ::chmod((site + "/" + dirName(lockedInside)).c_str(), 0755);
  ::chmod((site + "/" + dirName(lockedAhead)).c_str(), 0755);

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
    // leaves a file nobody may remove any more; the run must then say so.
    if (d == lockedInside) {
      EXPECT_LE(one.temporary, 1);
      EXPECT_EQ(one.temporary, linesEndingWith(r.out, " left behind)")) << r.out;
    } else {
      total.temporary += one.temporary;
    }
  }
  EXPECT_EQ(total.temporary, 0) << r.out;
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
  std::thread swapper([&] {
    waitForContent(site + "/" + dirName(1) + "/" + pageName(0), pages.newPage, std::chrono::seconds(20));
    const std::string target = site + "/" + dirName(swapped);
    ::rename(target.c_str(), (site + "/moved").c_str());
    ::symlink(dir.at("outside").c_str(), target.c_str());
  });
  RunResult r = tooltest::finishTool(pid, outFd, errFd);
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

// The directory of a large page is locked while its new content is being written (the
// moment the run holds an open file in that directory). The page must stay whole, no
// temporary file may stay behind, and the count must say nothing was written; should the
// write win the race, the page is new and counted.
TEST(FaultInjection, DirectoryLockedDuringAWriteLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string site = dir.at("site");
  const std::string locked = site + "/d";
  const Pages pages = makePages(64 * 1024 * 1024);
  dir.put("site/s.html", kSource);
  dir.put("site/d/big.html", pages.oldPage);
  tooltest::RunAs as;
  ASSERT_NO_FATAL_FAILURE(runAsNobodyWhenRoot(dir, site, as));
  int outFd = -1, errFd = -1;
  pid_t pid = tooltest::startTool(site, {"-r", "s.html"}, &outFd, &errFd, as);
  ASSERT_GT(pid, 0);
  std::thread locker([&] {
    // The file being written may have no name yet, so look at the run's open files.
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
      bool writing = false;
      for (const std::string& fd : tooltest::namesIn(fds)) {
        char target[4096];
        ssize_t n = ::readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        std::string path(target);
        if (path.rfind(locked + "/", 0) == 0 && path != locked + "/big.html") writing = true;
      }
      if (writing) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::chmod(locked.c_str(), 0);
  });
  RunResult r = tooltest::finishTool(pid, outFd, errFd);
  locker.join();
  ::chmod(locked.c_str(), 0755);
  if (r.status == 126) GTEST_SKIP() << "could not switch to the user nobody";
  EXPECT_EQ(r.status, 0);
  const std::string now = tooltest::readBytes(locked + "/big.html");
  const bool written = now == pages.newPage;
  EXPECT_TRUE(written || now == pages.oldPage);
  EXPECT_EQ(countLine(r.out), written ? 1 : 0) << r.out;
  EXPECT_EQ(tooltest::namesIn(locked), std::vector<std::string>{"big.html"}) << r.out;
}

// A run over a thousand pages killed outright part of the way through. Pages are handled
// one after another in listing order, so the new ones must be exactly a first stretch of
// the listing; at most the one temporary file of the page in hand may stay. A second run
// then finishes the job and is not misled by that file.
TEST(FaultInjection, KilledRunOverAThousandPages) {
  TempDir dir;
  const Pages pages = makePages(4 * 1024);
  const int count = 1000;
  dir.put("s.html", kSource);
  for (int i = 0; i < count; ++i) dir.put(pageName(i), pages.oldPage);

  int outFd = -1, errFd = -1;
  pid_t pid = tooltest::startTool(dir.path(), {"s.html"}, &outFd, &errFd);
  ASSERT_GT(pid, 0);
  waitForContent(dir.at(pageName(300)), pages.newPage, std::chrono::seconds(30));
  ::kill(pid, SIGKILL);
  tooltest::finishTool(pid, outFd, errFd);

  Tally tally;
  tallyDirectory(dir.path(), pages, tally);
  EXPECT_EQ(tally.fresh + tally.stale, count);
  EXPECT_LE(tally.temporary, 1);
  EXPECT_GE(tally.fresh, 1);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(pageName(i));
    EXPECT_EQ(dir.get(pageName(i)), i < tally.fresh ? pages.newPage : pages.oldPage);
  }

  RunResult again = tooltest::runTool(dir.path(), {"s.html"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(countLine(again.out), count);
  Tally after;
  tallyDirectory(dir.path(), pages, after);
  EXPECT_EQ(after.fresh, count);
  EXPECT_EQ(after.temporary, tally.temporary);
}

}  // namespace
