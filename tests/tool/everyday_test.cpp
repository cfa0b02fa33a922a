// Everyday trees and files that once lost content or stalled the run: very deep trees,
// pages reached by several names in prepend mode, sources that are not regular files,
// and pages or folders the user may not read.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "tool/tool_harness.hpp"

namespace {

using tooltest::header;
using tooltest::kDefaultExtensions;
using tooltest::RunResult;
using tooltest::TempDir;

const std::string kSource = "<!--XSTARTX-->\nnew\n<!--XENDX-->\n";
const std::string kOld = "top\n<!--XSTARTX-->\nold\n<!--XENDX-->\n";
const std::string kNew = "top\n" + kSource;

std::string counted(int n) { return std::to_string(n) + " files updated...\n"; }

#ifdef _WIN32
// Makes `depth` nested folders "d" below `base` by their "\\?\" paths (the path soon passes
// MAX_PATH), with a page in the deepest; gives false on failure.
bool makeDeepChain(const std::string& base, int depth) {
  std::string path = base;
  for (int i = 0; i < depth; ++i) {
    path = testsupport::join(path, "d");
    if (!::CreateDirectoryW(testsupport::detail::systemPath(path).c_str(), nullptr)) return false;
  }
  return testsupport::writeBytes(testsupport::join(path, "p.html"), kOld);
}

// Reads the deepest page back and removes the chain, deepest first.
std::string takeDownDeepChain(const std::string& base, int depth) {
  std::string path = base;
  for (int i = 0; i < depth; ++i) path = testsupport::join(path, "d");
  const std::string page = testsupport::readBytes(testsupport::join(path, "p.html"));
  ::DeleteFileW(testsupport::detail::systemPath(testsupport::join(path, "p.html")).c_str());
  for (int i = 0; i < depth; ++i) {
    ::RemoveDirectoryW(testsupport::detail::systemPath(path).c_str());
    path.erase(path.rfind(testsupport::kSeparator));
  }
  return page;
}
#else
// Makes `depth` nested folders "d" below `base` by descriptor (the path soon passes
// the system's path limit), with a page in the deepest; gives false on failure.
bool makeDeepChain(const std::string& base, int depth) {
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; fd >= 0 && i < depth; ++i) {
    if (::mkdirat(fd, "d", 0755) != 0) return false;
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  int page = ::openat(fd, "p.html", O_WRONLY | O_CREAT, 0644);
  bool ok = page >= 0 && ::write(page, kOld.data(), kOld.size()) == static_cast<ssize_t>(kOld.size());
  if (page >= 0) ::close(page);
  ::close(fd);
  return ok;
}

// Reads the deepest page back and removes the chain, deepest first, holding one descriptor at
// a time (the limit of open files may be far below the depth).
std::string takeDownDeepChain(const std::string& base, int depth) {
  int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return "";
  std::string page;
  int file = ::openat(fd, "p.html", O_RDONLY);
  char buffer[256];
  ssize_t n = file >= 0 ? ::read(file, buffer, sizeof buffer) : -1;
  if (n > 0) page.assign(buffer, static_cast<std::size_t>(n));
  if (file >= 0) ::close(file);
  ::unlinkat(fd, "p.html", 0);
  for (int i = 0; i < depth; ++i) {
    int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    if (up < 0) return page;
    ::unlinkat(up, "d", AT_REMOVEDIR);
    fd = up;
  }
  ::close(fd);
  return page;
}

#endif

TEST(DeepTree, EveryFolderIsWalkedAndNamedInFull) {
  // Far deeper than a recursive walk's stack or the path limit allows; each header is
  // built from its parent's path and the folder's name.
  // Under Wine a path is given to the system as a POSIX one, which may not pass 4096 bytes:
  // there 600 levels, still far past MAX_PATH.
  const int depth = testsupport::kWindows ? 600 : 3000;
  TempDir dir;
  dir.put("s.html", kSource);
  ASSERT_TRUE(makeDeepChain(dir.path(), depth));
  RunResult r = tooltest::runTool(dir.path(), {"-r", "s.html"});
  std::string expected = kDefaultExtensions + header(dir.path());
  std::string path = dir.path();
  for (int i = 0; i < depth; ++i) expected += header(path = testsupport::join(path, "d"));
  expected += "p.html updated\n" + counted(1);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == expected) << "output of " << r.out.size() << " bytes differs, expected " << expected.size()
                                 << "; its end: " << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
  EXPECT_EQ(takeDownDeepChain(dir.path(), depth), kNew);
}

TEST(PrependMode, EachFileGetsTheSourceOnce) {
  TempDir dir;
  dir.put("s.html", "HEAD\n");
  dir.put("index.html", "body\n");
#ifdef _WIN32
  // No links made with symlink(): the page has a second hard link only.
  ASSERT_NE(::CreateHardLinkW(testsupport::detail::systemPath(dir.at("default.htm")).c_str(),
                              testsupport::detail::systemPath(dir.at("index.html")).c_str(), nullptr),
            0);
  const std::string sameFile = "index.html same file as default.htm\n";
#else
  ASSERT_EQ(::symlink("index.html", dir.at("home.html").c_str()), 0);
  ASSERT_EQ(::link(dir.at("index.html").c_str(), dir.at("default.htm").c_str()), 0);
  const std::string sameFile =
      "home.html same file as default.htm\n"
      "index.html same file as default.htm\n";
#endif
  dir.put("other.html", "other\n");
  RunResult r = tooltest::runTool(dir.path(), {"-i", "s.html"});
  EXPECT_EQ(r.out, kDefaultExtensions + "default.htm modified\n" + sameFile + "other.html modified\n" + counted(2));
  EXPECT_EQ(dir.get("index.html"), "HEAD\nbody\n");
  EXPECT_EQ(dir.get("other.html"), "HEAD\nother\n");
}

TEST(Source, OnlyARegularFileIsLoaded) {
#ifdef _WIN32
  GTEST_SKIP() << "the sources are a FIFO and a link made with symlink() to a device, which Windows does not have";
#else
  struct Case {
    const char* name;
    bool fifo;
    const char* target;  // the source is a link to this, unless it is a FIFO
  };
  const Case cases[] = {{"FIFO", true, nullptr}, {"endless device", false, "/dev/urandom"}};
  for (bool prepend : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (prepend ? ", prepend mode" : ", marker mode"));
      TempDir dir;
      if (c.fifo) {
        ASSERT_EQ(::mkfifo(dir.at("s.html").c_str(), 0644), 0);
      } else {
        ASSERT_EQ(::symlink(c.target, dir.at("s.html").c_str()), 0);
      }
      dir.put("t.html", kOld);
      RunResult r = tooltest::runTool(
          dir.path(), prepend ? std::vector<std::string>{"-i", "s.html"} : std::vector<std::string>{"s.html"});
      EXPECT_EQ(r.out, kDefaultExtensions + "s.html not loaded (not a regular file)\n");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(dir.get("t.html"), kOld);
    }
  }
#endif
}

TEST(Unreadable, EveryPageAndFolderLookedAtSaysSo) {
#ifdef _WIN32
  GTEST_SKIP() << "pages and folders are made unreadable with permission bits, which Windows does not have";
#else
  const tooltest::RunAs as = tooltest::unprivileged();
  TempDir dir(as);
  if (dir.path().empty()) GTEST_SKIP() << dir.skipReason();
  const std::string site = dir.at("site");
  dir.put("site/s.html", kSource);
  dir.put("site/writeonly.html", kOld);
  dir.put("site/ok.html", kOld);
  dir.put("site/closed/t.html", kOld);
  if (::geteuid() == 0) {
    for (const char* p :
         {"site", "site/s.html", "site/writeonly.html", "site/ok.html", "site/closed", "site/closed/t.html"})
      ASSERT_EQ(::chown(dir.at(p).c_str(), as.uid, as.gid), 0) << p;
  }
  ASSERT_EQ(::chmod(dir.at("site/writeonly.html").c_str(), 0200), 0);
  ASSERT_EQ(::chmod(dir.at("site/closed").c_str(), 0311), 0);  // entered, not listed
  RunResult r = tooltest::runTool(site, {"-r", "s.html"}, as);
  if (r.status == 126 && !r.launchFault.empty()) GTEST_SKIP() << r.launchFault;
  ASSERT_EQ(r.launchFault, "");
  EXPECT_EQ(r.out, kDefaultExtensions + header(site) + "ok.html updated\n" +
                       "writeonly.html not updated (Permission denied)\n" + "closed not entered (Permission denied)\n" +
                       counted(1));

  // A start folder that cannot be listed says so under its header.
  RunResult start = tooltest::runTool(dir.at("site/closed"), {"../s.html"}, as);
  ASSERT_EQ(start.launchFault, "");
  EXPECT_EQ(start.out, kDefaultExtensions + header(dir.at("site/closed")) + dir.at("site/closed") +
                           " not listed (Permission denied)\n" + counted(0));
  ASSERT_EQ(::chmod(dir.at("site/writeonly.html").c_str(), 0600), 0);
  EXPECT_EQ(dir.get("site/writeonly.html"), kOld);
#endif
}

}  // namespace
