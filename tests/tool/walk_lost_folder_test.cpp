// The tree changed under a run by another user of it: while the run of the real mgraft is in
// the deepest folder of a chain deeper than the folders it keeps open, a second thread moves
// that folder away, renames a folder of the chain or removes the chain. The run skips only
// what it can no longer reach (said for each such folder) and updates the rest of the tree.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tool/tool_harness.hpp"

#ifndef _WIN32
#include <dirent.h>
#include <unistd.h>
#endif

namespace {

using tooltest::TempDir;

#ifndef _WIN32

const std::string kSource = "<!--XSTARTX-->\nnew\n<!--XENDX-->\n";
const std::string kOld = "top\n<!--XSTARTX-->\nold\n<!--XENDX-->\n";
const std::string kNew = "top\n<!--XSTARTX-->\nnew\n<!--XENDX-->\n";
const char* const kSkipped = " cannot be reached again, skipped";

constexpr int kDepth = 30;         // d1 to d30 under site/a_user
constexpr int kRenamed = 12;       // the folder of the chain that a case renames
constexpr int kDeepPages = 200;    // in d30, so that the run stays there a while
constexpr rlim_t kOpenFiles = 32;  // the run then keeps eight folders open

// site/a_user/d1/.../d<i>: the chain as the run first finds it.
std::string chainFolder(int i) {
  std::string path = "site/a_user";
  for (int k = 1; k <= i; ++k) path += "/d" + std::to_string(k);
  return path;
}

// The chain as a case left it: d<kRenamed> renamed, when `renamed`.
std::string chainFolderAfter(int i, bool renamed) {
  std::string path = chainFolder(i);
  if (!renamed || i < kRenamed) return path;
  const std::string old = "/d" + std::to_string(kRenamed) + "/";
  const std::string::size_type at = (path + "/").find(old);
  // Rebuilt, not insert()ed: GCC 12 at -O3 warns falsely (-Wrestrict) of an overlapping copy
  // inside libstdc++'s insert.
  const std::string::size_type cut = at + old.size() - 1;
  std::string renamedPath = path.substr(0, cut);
  renamedPath += 'x';
  renamedPath += path.substr(cut);
  return renamedPath;
}

void makeTree(const TempDir& dir) {
  dir.put("site/s.html", kSource);
  for (int i = 1; i < kDepth; ++i) dir.put(chainFolder(i) + "/later/page.html", kOld);
  for (int p = 0; p < kDeepPages; ++p) dir.put(chainFolder(kDepth) + "/p" + std::to_string(p) + ".html", kOld);
  dir.put("site/z_other/page.html", kOld);
  dir.put("site/z_other/deep/page.html", kOld);
  dir.mkdirs("away");
}

// True once the process `pid` holds a descriptor of the folder `path`; false when it ended
// first, or when its descriptors cannot be looked at.
bool holdsFolder(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  while (!tooltest::hasEnded(pid)) {
    DIR* d = ::opendir(fds.c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
      char target[4096];
      const ssize_t n = ::readlinkat(::dirfd(d), e->d_name, target, sizeof target);
      if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) found = true;
    }
    ::closedir(d);
    if (found) return true;
    std::this_thread::yield();
  }
  return false;
}

void move(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) ADD_FAILURE() << "cannot move " << from << ": " << std::strerror(errno);
}

// Removes the tree; the run may still be making files in it, so it is tried until gone.
void removeAll(const std::string& path) {
  for (int tries = 0; tries < 100 && tooltest::exists(path); ++tries) testsupport::detail::removeTree(path);
  if (tooltest::exists(path)) ADD_FAILURE() << "cannot remove " << path;
}

TEST(WalkLostFolder, TenantsChangesStopOnlyWhatTheyTook) {
  if (!tooltest::exists("/proc/self/fd")) GTEST_SKIP() << "needs /proc to see when the run is deep in the chain";
  struct Case {
    const char* name;
    std::function<void(const TempDir& dir)> change;
    bool renamed;    // d<kRenamed> is renamed, the rest of the chain kept
    bool skipsSome;  // when the change comes while the run is deep, some folder is skipped
  };
  const Case cases[] = {
      {"the deepest folder moved away, a folder of the chain renamed",
       [](const TempDir& dir) {
         move(dir.at(chainFolder(kRenamed)), dir.at(chainFolder(kRenamed) + "x"));
         move(dir.at(chainFolderAfter(kDepth, true)), dir.at("away/deepest"));
       },
       true, true},
      {"the deepest folder moved away, the rest of the tenant's tree removed",
       [](const TempDir& dir) {
         move(dir.at(chainFolder(kDepth)), dir.at("away/deepest"));
         removeAll(dir.at("site/a_user"));
       },
       false, true},
      {"the tenant's tree removed", [](const TempDir& dir) { removeAll(dir.at("site/a_user")); }, false, false},
  };
  for (const Case& c : cases) {
    for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
      int deep = 0, skipping = 0;
      for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(std::string(c.name) + ", " + jobs + ", run " + std::to_string(run));
        TempDir dir;
        makeTree(dir);
        int outFd = -1, errFd = -1;
        pid_t pid;
        {
          tooltest::FewDescriptors few(kOpenFiles);
          pid = tooltest::startTool(dir.at("site"), {jobs, "--strict", "-r", "s.html"}, &outFd, &errFd);
        }
        ASSERT_GE(pid, 0);
        bool wasDeep = false;
        std::thread tenant([&] {
          wasDeep = holdsFolder(pid, dir.at(chainFolder(kDepth)));
          if (wasDeep) c.change(dir);
        });
        tooltest::RunResult r = tooltest::finishTool(pid, outFd, errFd);
        tenant.join();
        if (!wasDeep) c.change(dir);
        deep += wasDeep;

        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.get("site/z_other/page.html"), kNew) << r.out;
        EXPECT_EQ(dir.get("site/z_other/deep/page.html"), kNew) << r.out;
        std::set<std::string> lost;
        for (std::string::size_type at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
          const std::string line = r.out.substr(at, end - at);
          if (line.size() > std::strlen(kSkipped) &&
              line.compare(line.size() - std::strlen(kSkipped), std::string::npos, kSkipped) == 0)
            lost.insert(line.substr(0, line.size() - std::strlen(kSkipped)));
        }
        // Under --strict a problem line gives 2: a skipped folder, a page lost with the tree.
        EXPECT_TRUE(r.status == 2 || (r.status == 0 && lost.empty())) << r.status << "\n" << r.out;
        if (!lost.empty()) ++skipping;
        // Only folders of the tenant's chain are skipped, and in a chain that is still there
        // every folder's other subfolder is updated unless that folder was said to be skipped.
        for (const std::string& folder : lost) EXPECT_EQ(folder.rfind(dir.at("site/a_user/"), 0), 0u) << folder;
        for (int i = 1; i < kDepth; ++i) {
          const std::string page = chainFolderAfter(i, c.renamed) + "/later/page.html";
          if (!tooltest::exists(dir.at(page))) continue;
          EXPECT_EQ(dir.get(page), lost.count(dir.at(chainFolder(i))) ? kOld : kNew) << page << "\n" << r.out;
        }
      }
      SCOPED_TRACE(std::string(c.name) + ", " + jobs);
      EXPECT_GT(deep, 0) << "no run was seen in the deepest folder";
      if (c.skipsSome) {
        EXPECT_GT(skipping, 0) << "no run had to skip a folder";
      }
    }
  }
}

#else

TEST(WalkLostFolder, TenantsChangesStopOnlyWhatTheyTook) {
  GTEST_SKIP() << "needs a lower rlimit of open files, so that the walk gives folders back and finds them again";
}

#endif

}  // namespace
