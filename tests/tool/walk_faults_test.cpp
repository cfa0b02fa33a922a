// The walk under faults of the operating system, run in this process with its calls
// wrapped: a listing that fails half-way, and a way back up that leads somewhere else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/platform/os_calls.hpp"
#include "tool/mgraft.hpp"
#include "tool/tool_harness.hpp"
#include "tool/walk.hpp"

namespace {

using mg::platform::FileInfo;
using mg::platform::OsCalls;
using mg::platform::OsCallsOverride;
using tooltest::TempDir;

const std::string kOld = "top\n<!--XSTARTX-->\nold\n<!--XENDX-->\n";
const std::string kNew = "top\n<!--XSTARTX-->\nnew\n<!--XENDX-->\n";

// Runs the marker mode's walk with -r in `dir`, the block "new"; gives what it printed.
std::string walk(const std::string& dir) {
  mgraft::resetGlobals();
  mgraft::sourcePath = "s.html";
  mgraft::recursive = true;
  mgraft::verbose = false;
  for (const char* line : {"<!--XSTARTX-->\n", "new\n", "<!--XENDX-->\n"}) mgraft::sourceBlock.push(mg::Dyn(line));
  char here[4096];
  if (::getcwd(here, sizeof here) == nullptr) return "cannot read the working directory";
  if (::chdir(dir.c_str()) != 0) return "cannot enter " + dir;
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  mgraft::updateDirectory();
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  if (::chdir(here) != 0) ADD_FAILURE() << "cannot go back to " << here;
  return out;
}

// The identity of the file or folder at `path`, as FileInfo holds it.
FileInfo infoOf(const std::string& path) {
  FileInfo info;
#ifdef _WIN32
  // The volume's serial number and the file index.
  const HANDLE h = ::CreateFileW(testsupport::detail::systemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION id{};
  if (h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &id)) {
    info.device = id.dwVolumeSerialNumber;
    info.inode = (std::uint64_t{id.nFileIndexHigh} << 32) | id.nFileIndexLow;
  }
  if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
#else
  struct stat st {};
  ::stat(path.c_str(), &st);
  info.device = st.st_dev;
  info.inode = st.st_ino;
#endif
  return info;
}

// The listing of one folder fails after its first entry, as a failing disk would.
class FailingListing : public OsCalls {
 public:
  void* openListing(int dirFd) override {
    FileInfo here;
    void* listing = OsCalls::openListing(dirFd);
    if (fileInfo(dirFd, here) == 0 && here.sameFile(broken)) failing = listing;
    return listing;
  }
  int nextEntry(void* listing, mg::platform::DirectoryEntry& out) override {
    if (listing == failing && given++ > 0) {
      errno = EIO;
      return -1;
    }
    return OsCalls::nextEntry(listing, out);
  }
  void closeListing(void* listing) override {
    // The next listing may be given the same address.
    if (listing == failing) failing = nullptr;
    OsCalls::closeListing(listing);
  }
  FileInfo broken;
  void* failing = nullptr;
  int given = 0;
};

TEST(WalkFaults, FolderThatCannotBeListedIsReported) {
  TempDir dir;
  dir.put("a/page.html", kOld);
  dir.put("b/page.html", kOld);
  dir.put("b/c/page.html", kOld);
  dir.put("d/page.html", kOld);
  FailingListing calls;
  calls.broken = infoOf(dir.at("b"));
  OsCallsOverride use(calls);
  std::string out = walk(dir.path());
  EXPECT_EQ(out, tooltest::header(dir.path()) + tooltest::header(dir.at("a")) + "page.html updated\n" +
                     tooltest::header(dir.at("b")) + dir.at("b") + " not listed (Input/output error)\n" +
                     tooltest::header(dir.at("d")) + "page.html updated\n");
  EXPECT_EQ(dir.get("b/page.html"), kOld);
  EXPECT_EQ(dir.get("b/c/page.html"), kOld);
  EXPECT_EQ(dir.get("d/page.html"), kNew);
}

// The page grows while it is read: the size looked at is smaller than what is read.
class GrowingPage : public OsCalls {
 public:
  int fileInfo(int fd, FileInfo& out) override {
    int rc = OsCalls::fileInfo(fd, out);
    if (rc == 0 && out.sameFile(page)) out.size -= 3;
    return rc;
  }
  FileInfo page;
};

TEST(WalkFaults, PageThatChangesWhileReadIsLeftAlone) {
  TempDir dir;
  dir.put("grows.html", kOld);
  dir.put("zero.html", std::string("a\0b\n", 4) + kOld);
  GrowingPage calls;
  calls.page = infoOf(dir.at("grows.html"));
  OsCallsOverride use(calls);
  EXPECT_EQ(walk(dir.path()), tooltest::header(dir.path()) +
                                  "grows.html not updated (file changed while it was read)\n" +
                                  "zero.html not updated (file holds a zero byte)\n");
  EXPECT_EQ(dir.get("grows.html"), kOld);
}

#ifndef _WIN32
// The first way back through ".." leads into a trap folder, and at that moment the
// folder the walk left is moved away and another one put under its name.
class WrongWayBack : public OsCalls {
 public:
  int openAt(int dirFd, const char* name, unsigned flags, unsigned mode) override {
    if (!sprung && std::string(name) == "..") {
      sprung = true;
      if (::rename(real.c_str(), (real + "-moved").c_str()) != 0 || ::mkdir(real.c_str(), 0755) != 0 ||
          ::mkdir((real + "/b").c_str(), 0755) != 0)
        ADD_FAILURE() << "cannot move " << real;
      tooltest::writeBytes(real + "/b/page.html", kOld);
      return OsCalls::openAt(mg::platform::kWorkingDirectory, trap.c_str(), flags, mode);
    }
    return OsCalls::openAt(dirFd, name, flags, mode);
  }
  std::string real;
  std::string trap;
  bool sprung = false;
};

// Puts a lower limit of open files in force for the object's lifetime.
class FewDescriptors {
 public:
  explicit FewDescriptors(rlim_t count) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit fewer = saved_;
    fewer.rlim_cur = count;
    ::setrlimit(RLIMIT_NOFILE, &fewer);
  }
  ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  struct rlimit saved_ {};
};

TEST(WalkFaults, WayBackToAnotherFolderStopsTheWalk) {
  // Deep folders give their descriptors back and are found again through "..": the
  // folder found must be the one left, by its identity, or the walk stops there.
  TempDir dir;
  const std::string chain = "d1/d2/d3/d4/d5";
  dir.put(chain + "/a/page.html", kOld);
  dir.put(chain + "/b/page.html", kOld);
  dir.put("trap/b/page.html", kOld);
  dir.put("z/page.html", kOld);
  WrongWayBack calls;
  calls.real = dir.at(chain);
  calls.trap = dir.at("trap");
  std::string out;
  {
    FewDescriptors few(20);  // the walk then keeps at most five folders open
    OsCallsOverride use(calls);
    out = walk(dir.path());
  }
  ASSERT_TRUE(calls.sprung) << out;
  std::string expected = tooltest::header(dir.path());
  std::string path = dir.path();
  for (const char* d : {"d1", "d2", "d3", "d4", "d5"}) expected += tooltest::header(path += std::string("/") + d);
  expected += tooltest::header(path + "/a") + "page.html updated\n" + path + " cannot be reached again, walk stopped\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(dir.get(chain + "-moved/a/page.html"), kNew);
  for (const std::string& page : {chain + "-moved/b/page.html", chain + "/b/page.html", std::string("trap/b/page.html"),
                                  std::string("z/page.html")}) {
    EXPECT_EQ(dir.get(page), kOld) << page;
  }
}

#else
TEST(WalkFaults, WayBackToAnotherFolderStopsTheWalk) {
  GTEST_SKIP() << "needs a lower rlimit of open files, so that the walk gives folders back and finds them again";
}
#endif

}  // namespace
