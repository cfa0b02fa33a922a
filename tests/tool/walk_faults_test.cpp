// The walk under faults of the operating system, run in this process with its calls
// wrapped: a listing that fails half-way, and a way back up that leads somewhere else or
// nowhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "runtime/platform/env.hpp"
#include "runtime/platform/env_wrapper.hpp"
#include "tool/mgraft.hpp"
#include "tool/tool_harness.hpp"
#include "tool/walk.hpp"

namespace {

using mg::platform::EnvOverride;
using mg::platform::EnvWrapper;
using mg::platform::FileInfo;
using tooltest::TempDir;

const std::string kOld = "top\n<!--XSTARTX-->\nold\n<!--XENDX-->\n";
const std::string kNew = "top\n<!--XSTARTX-->\nnew\n<!--XENDX-->\n";

// Runs the marker mode's walk with -r in `dir`, the block "new"; gives what it printed.
// `jobs` 1 handles each page on the walk's own thread, before the walk moves on: a test that
// changes the tree at a step of the walk then meets every page before it finished.
std::string walk(const std::string& dir, int jobs = 0) {
  mgraft::resetGlobals();
  mgraft::options.jobs = jobs;
  mgraft::sourcePath = "s.html";
  mgraft::recursive = true;
  mgraft::verbose = false;
  for (const char* line : {"<!--XSTARTX-->\n", "new\n", "<!--XENDX-->\n"}) mgraft::sourceBlock.push(mg::Dyn(line));
  char here[4096];
  if (::getcwd(here, sizeof here) == nullptr) return "cannot read the working directory";
  if (::chdir(dir.c_str()) != 0) return "cannot enter " + dir;
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  mgraft::updateDirectory(mgraft::PageRun::fromGlobals());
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
class FailingListing : public EnvWrapper {
 public:
  void* openListing(int dirFd) override {
    FileInfo here;
    void* listing = EnvWrapper::openListing(dirFd);
    if (fileInfo(dirFd, here) == 0 && here.sameFile(broken)) failing = listing;
    return listing;
  }
  int nextEntry(void* listing, mg::platform::DirectoryEntry& out) override {
    if (listing == failing && given++ > 0) {
      errno = EIO;
      return -1;
    }
    return EnvWrapper::nextEntry(listing, out);
  }
  void closeListing(void* listing) override {
    // The next listing may be given the same address.
    if (listing == failing) failing = nullptr;
    EnvWrapper::closeListing(listing);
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
  EnvOverride use(calls);
  std::string out = walk(dir.path());
  EXPECT_EQ(out, tooltest::header(dir.path()) + tooltest::header(dir.at("a")) + "page.html updated\n" +
                     tooltest::header(dir.at("b")) + dir.at("b") + " not listed (Input/output error)\n" +
                     tooltest::header(dir.at("d")) + "page.html updated\n");
  EXPECT_EQ(dir.get("b/page.html"), kOld);
  EXPECT_EQ(dir.get("b/c/page.html"), kOld);
  EXPECT_EQ(dir.get("d/page.html"), kNew);
}

// The page grows while it is read: the size looked at is smaller than what is read.
// A file system that says it is reached over a network, in a process that seems to use no
// processor: the pool then grows whenever batches wait for a worker.
class RemoteFiles : public EnvWrapper {
 public:
  bool remoteFileSystem(int) override { return true; }
  std::int64_t processorTime() override { return 0; }
};

// The page `p` of the folder `f`, "f<f>/p<p>.html". Built by appends: GCC 12 at -O3 warns
// falsely (-Wrestrict) of "literal" + string.
std::string slowPage(int f, int p) {
  std::string name = "f";
  name += std::to_string(f);
  name += "/p";
  name += std::to_string(p);
  name += ".html";
  return name;
}

TEST(WalkFaults, PoolOnASlowFileSystemPrintsWhatOnePageAtATimeDoes) {
  TempDir slow, one;
  for (const TempDir* dir : {&slow, &one}) {
    dir->put("s.html", "<!--XSTARTX-->\nnew\n<!--XENDX-->\n");
    for (int f = 0; f < 3; ++f)
      for (int p = 0; p < 150; ++p) dir->put(slowPage(f, p), kOld);
  }
  std::string grown;
  {
    RemoteFiles calls;
    EnvOverride use(calls);
    grown = walk(slow.path());
  }
  const std::string sequential = walk(one.path(), 1);
  auto withoutRoot = [](std::string text, const std::string& root) {
    for (std::string::size_type at; (at = text.find(root)) != std::string::npos;)
      text.replace(at, root.size(), "<root>");
    return text;
  };
  EXPECT_EQ(withoutRoot(grown, slow.path()), withoutRoot(sequential, one.path()));
  for (int f = 0; f < 3; ++f)
    for (int p = 0; p < 150; ++p) EXPECT_EQ(slow.get(slowPage(f, p)), kNew);
}

class GrowingPage : public EnvWrapper {
 public:
  int fileInfo(int fd, FileInfo& out) override {
    int rc = EnvWrapper::fileInfo(fd, out);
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
  EnvOverride use(calls);
  EXPECT_EQ(walk(dir.path()), tooltest::header(dir.path()) +
                                  "grows.html not updated (file changed while it was read)\n" +
                                  "zero.html not updated (file holds a zero byte)\n");
  EXPECT_EQ(dir.get("grows.html"), kOld);
}

#ifndef _WIN32
// At the first way back up through "..", `action` changes the tree, as another user of it
// would at that moment; with a `trap`, that way back leads there instead.
class ChangedOnTheWayBack : public EnvWrapper {
 public:
  int openAt(int dirFd, const char* name, unsigned flags, unsigned mode) override {
    if (std::string(name) == ".." && !sprung.exchange(true)) {
      action();
      if (!trap.empty()) return EnvWrapper::openAt(mg::platform::kWorkingDirectory, trap.c_str(), flags, mode);
    }
    return EnvWrapper::openAt(dirFd, name, flags, mode);
  }
  std::function<void()> action;
  std::string trap;
  std::atomic<bool> sprung{false};  // the walk and the workers both open
};

TEST(WalkFaults, FolderThatCannotBeReachedAgainIsSkipped) {
  // Deep folders give their descriptors back and are found again through "..", else name by
  // name from the nearest folder still held, each step checked by identity. What cannot be
  // found so is skipped, each folder that still had subfolders to enter said, and the walk
  // goes on from the deepest folder it found: never from one it could not verify.
  // Under a limit of 20 open files the walk holds four folders: site and d1 to d3.
  const std::string chain = "site/d1/d2/d3/d4/d5/d6";
  const std::string d4 = "site/d1/d2/d3/d4";
  struct Case {
    const char* name;
    // Done when the walk leaves d6/a; `dir` is the test's folder.
    std::function<void(const TempDir& dir)> change;
    bool trap;                      // the way back from d6/a leads to trap/ instead
    std::vector<std::string> lost;  // the folders reported, deepest first
    bool walksE;                    // d4/e is walked after them
    std::map<std::string, std::string> after;
  };
  auto move = [](const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
      ADD_FAILURE() << "cannot move " << from << ": " << std::strerror(errno);
  };
  const Case cases[] = {
      {"d6 replaced by another folder, the way back leading elsewhere",
       [&](const TempDir& dir) {
         move(dir.at(chain), dir.at(chain + "-moved"));
         dir.put(chain + "/b/page.html", kOld);
       },
       true,
       {chain},
       true,
       {{chain + "-moved/b/page.html", kOld},
        {chain + "/b/page.html", kOld},
        {"trap/b/page.html", kOld},
        {d4 + "/e/page.html", kNew},
        {"site/z/page.html", kNew}}},
      {"the folder the walk is in moved away, a folder of the chain renamed",
       [&](const TempDir& dir) {
         move(dir.at(chain + "/a"), dir.at("away"));
         move(dir.at(d4), dir.at(d4 + "-renamed"));
       },
       false,
       {chain, d4},
       false,
       {{"away/page.html", kNew},
        {d4 + "-renamed/d5/d6/b/page.html", kOld},
        {d4 + "-renamed/e/page.html", kOld},
        {"site/z/page.html", kNew}}},
      // A removed folder is still found through the ".." of the one below it, which keeps it
      // (by identity, as it was); nothing is left in it to skip.
      {"the chain removed",
       [&](const TempDir& dir) { testsupport::detail::removeTree(dir.at(d4)); },
       false,
       {},
       false,
       {{"site/z/page.html", kNew}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put(chain + "/a/page.html", kOld);
    dir.put(chain + "/b/page.html", kOld);
    dir.put(d4 + "/e/page.html", kOld);
    dir.put("site/z/page.html", kOld);
    dir.put("trap/b/page.html", kOld);
    ChangedOnTheWayBack calls;
    calls.action = [&] { c.change(dir); };
    if (c.trap) calls.trap = dir.at("trap");
    std::string out;
    {
      tooltest::FewDescriptors few(20);
      EnvOverride use(calls);
      out = walk(dir.at("site"), 1);
    }
    ASSERT_TRUE(calls.sprung) << out;
    std::string expected;
    std::string path = dir.path();
    for (const char* d : {"site", "d1", "d2", "d3", "d4", "d5", "d6", "a"})
      expected += tooltest::header(path += std::string("/") + d);
    expected += "page.html updated\n";
    for (const std::string& lost : c.lost) expected += dir.at(lost) + " cannot be reached again, skipped\n";
    if (c.walksE) expected += tooltest::header(dir.at(d4 + "/e")) + "page.html updated\n";
    expected += tooltest::header(dir.at("site/z")) + "page.html updated\n";
    EXPECT_EQ(out, expected);
    for (const auto& [page, bytes] : c.after) EXPECT_EQ(dir.get(page), bytes) << page;
  }
}

#else
TEST(WalkFaults, FolderThatCannotBeReachedAgainIsSkipped) {
  GTEST_SKIP() << "needs a lower rlimit of open files, so that the walk gives folders back and finds them again";
}
#endif

}  // namespace
