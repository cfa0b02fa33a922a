// The pool of workers against one page at a time, on a generated site with every kind of
// page the walk meets: the output and the trees must be the same byte for byte. And the
// two ways of grafting (a page held whole, a page as lines) must write the same bytes.
// And the pool itself, in this process: the bound on the pages in hand, and a stop request
// that drops the jobs not yet started.
#include <gtest/gtest.h>
#ifdef __linux__
#include <dirent.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/platform/env.hpp"
#include "runtime/platform/env_wrapper.hpp"
#include "runtime/platform/stop_signals.hpp"
#include "tool/page_pool.hpp"
#include "tool/tool_harness.hpp"

namespace {

using tooltest::RunResult;
using tooltest::TempDir;

const std::string kSource = "<html>\n<!--XSTARTX-->\n<nav>new menu</nav>\n<!--XENDX-->\n</html>\n";

// The pages of one folder, from a seeded generator: blocks in the middle, at the start
// and at the end, CR LF lines, a byte-order mark, lines longer than the line store's
// pieces (a marker cut by a piece boundary among them), one-line blocks and minified
// pages, pages without a block, empty pages and pages holding a zero byte.
std::string makePage(std::mt19937& random, int kind) {
  const std::string filler = "<p>some ordinary words of a page</p>";
  auto lines = [&](int n, const char* end) {
    std::string s;
    for (int i = 0; i < n; ++i) s += filler + end;
    return s;
  };
  const int n = static_cast<int>(random() % 40);
  switch (kind % 12) {
    case 0:
      return lines(n, "\n") + "<!--XSTARTX-->\nold\n<!--XENDX-->\n" + lines(n, "\n");
    case 1:
      return "<!--XSTARTX-->\nold\n<!--XENDX-->";
    case 2:
      return lines(n, "\r\n") + "<!--XSTARTX-->\r\nold\r\n<!--XENDX-->\r\n" + lines(3, "\r\n");
    case 3:
      return "\xEF\xBB\xBF<!--XSTARTX-->\nold\n<!--XENDX-->\n" + lines(n, "\n");
    case 4:
      return std::string(70000, 'x') + "<!--XSTARTX-->" + std::string(100, 'y') + "\n<!--XENDX-->\n";
    case 5:
      return std::string(65530, 'x') + "<!--XSTARTX-->\n<!--XSTARTX-->\nold\n<!--XENDX-->\n";
    case 6:
      return lines(n, "\n") + "  <!--XSTARTX--><!--XENDX-->\n" + lines(2, "\n");
    case 7:
      return "<html><!--XSTARTX-->old<!--XENDX--><p>x</p></html>";
    case 8:
      return lines(n, "\n");
    case 9:
      return "";
    case 10:
      return std::string("a\0b\n", 4) + "<!--XSTARTX-->\n<!--XENDX-->\n";
    default:
      return lines(n, "\n") + "<!--XENDX-->\n<!--XSTARTX-->\nold\n<!--XENDX-->\n" + lines(n, "\n");
  }
}

void makeSite(const TempDir& dir, unsigned seed) {
  std::mt19937 random(seed);
  dir.put("s.html", kSource);
  for (int f = 0; f < 12; ++f) {
    // Appended rather than `"f" + std::to_string(f)`: GCC 12 at -O3 inlines that operator+ and
    // warns falsely (-Wrestrict) of an overlapping copy inside libstdc++.
    const std::string folder =
        f == 0 ? "" : std::string("f").append(std::to_string(f)) + (f % 3 == 0 ? "/deeper/" : "/");
    for (int p = 0; p < 24; ++p) {
      const std::string name = folder + "p" + std::to_string(p) + (p % 5 == 4 ? ".htm" : ".html");
      dir.put(name, makePage(random, static_cast<int>(random() % 12)));
    }
    // Two names of one page in the same folder, and a link to another page (not on Windows,
    // where no link is made with symlink()).
    if (f % 4 == 1) {
#ifdef _WIN32
      ::CreateHardLinkW(testsupport::detail::systemPath(dir.at(folder + "hard.html")).c_str(),
                        testsupport::detail::systemPath(dir.at(folder + "p0.html")).c_str(), nullptr);
#else
      ::link(dir.at(folder + "p0.html").c_str(), dir.at(folder + "hard.html").c_str());
      ::symlink("p1.html", dir.at(folder + "link.html").c_str());
#endif
    }
  }
}

// Every file below `root` with its bytes, links left as link texts.
std::map<std::string, std::string> treeOf(const std::string& root, const std::string& rel = "") {
  std::map<std::string, std::string> files;
  for (const std::string& name : tooltest::namesIn(root + "/" + rel)) {
    const std::string path = rel.empty() ? name : rel + "/" + name;
    const std::string full = root + "/" + path;
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(testsupport::detail::systemPath(full).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      for (auto& [k, v] : treeOf(root, path)) files[k] = v;
    } else {
      files[path] = tooltest::readBytes(full);
    }
#else
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      for (auto& [k, v] : treeOf(root, path)) files[k] = v;
    } else if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = ::readlink(full.c_str(), target, sizeof target);
      files[path] = "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else {
      files[path] = tooltest::readBytes(full);
    }
#endif
  }
  return files;
}

std::string withoutRoot(std::string text, const std::string& root) {
  for (std::string::size_type at; (at = text.find(root)) != std::string::npos;) text.replace(at, root.size(), "<root>");
  return text;
}

TEST(Pool, SameOutputAndTreeAsOnePageAtATime) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {{"marker mode", {"-r", "s.html"}},
                        {"check", {"-r", "--check", "s.html"}},
                        {"diff", {"-r", "--diff", "s.html"}},
                        {"changed only, quiet", {"-r", "--changed-only", "--quiet", "s.html"}},
                        {"prepend mode", {"-i", "s.html"}}};
  for (const Case& c : cases) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      TempDir one, pool;
      makeSite(one, seed);
      makeSite(pool, seed);
      std::vector<std::string> sequential = c.args;
      sequential.insert(sequential.begin(), "--jobs=1");
      std::vector<std::string> parallel = c.args;
      parallel.insert(parallel.begin(), "--jobs=8");
      RunResult a = tooltest::runTool(one.path(), sequential);
      RunResult b = tooltest::runTool(pool.path(), parallel);
      EXPECT_EQ(withoutRoot(a.out, one.path()), withoutRoot(b.out, pool.path()));
      EXPECT_EQ(withoutRoot(a.err, one.path()), withoutRoot(b.err, pool.path()));
      EXPECT_EQ(a.status, b.status);
      EXPECT_TRUE(treeOf(one.path()) == treeOf(pool.path()));
    }
  }
}

// A second name `to` for the page `from`.
void hardLink(const TempDir& dir, const std::string& from, const std::string& to) {
#ifdef _WIN32
  ::CreateHardLinkW(testsupport::detail::systemPath(dir.at(to)).c_str(),
                    testsupport::detail::systemPath(dir.at(from)).c_str(), nullptr);
#else
  ::link(dir.at(from).c_str(), dir.at(to).c_str());
#endif
}

TEST(Pool, BatchesPrintAndWriteWhatOnePageAtATimeDoes) {
  // Folders of no page, one page, a batch's worth, one more than a batch and several
  // batches, and second names of one page: beside it in its batch, in a later batch of its
  // folder, and in another folder.
  struct Case {
    const char* name;
    std::vector<int> folderPages;                            // pages of the folders f0, f1, ...
    std::vector<std::pair<std::string, std::string>> links;  // a page and its second name
  };
  const int batch = static_cast<int>(mgraft::PagePool::kBatchPages);
  const Case cases[] = {
      {"no page, one page", {0, 1, 0, 1}, {}},
      {"a batch, one more", {batch, batch + 1, batch - 1}, {}},
      {"several batches", {5 * batch + 3}, {}},
      {"second name in the same batch", {batch}, {{"f0/p00.html", "f0/p01x.html"}}},
      {"second name in a later batch", {3 * batch}, {{"f0/p15.html", "f0/p15x.html"}}},
      {"second name in another folder", {batch, batch}, {{"f0/p03.html", "f1/p05x.html"}}},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"", "--check", "--diff", "--json"}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      TempDir one, pool;
      for (const TempDir* dir : {&one, &pool}) {
        std::mt19937 random(7);
        dir->put("s.html", kSource);
        for (std::size_t f = 0; f < c.folderPages.size(); ++f) {
          std::string folder = "f";  // appended: GCC 12 at -O3 warns falsely (-Wrestrict) of "f" + string
          folder += std::to_string(f);
          dir->mkdirs(folder);
          for (int p = 0; p < c.folderPages[f]; ++p) {
            const std::string name = folder + (p < 10 ? "/p0" : "/p") + std::to_string(p) + ".html";
            dir->put(name, makePage(random, p % 12));
          }
        }
        for (const auto& [from, to] : c.links) hardLink(*dir, from, to);
      }
      std::vector<std::string> args = {"-r", "s.html"};
      if (*mode != '\0') args.insert(args.begin(), mode);
      std::vector<std::string> sequential = args, parallel = args;
      sequential.insert(sequential.begin(), "--jobs=1");
      parallel.insert(parallel.begin(), "--jobs=4");
      const RunResult a = tooltest::runTool(one.path(), sequential);
      const RunResult b = tooltest::runTool(pool.path(), parallel);
      EXPECT_EQ(withoutRoot(a.out, one.path()), withoutRoot(b.out, pool.path()));
      EXPECT_EQ(withoutRoot(a.err, one.path()), withoutRoot(b.err, pool.path()));
      EXPECT_EQ(a.status, b.status);
      EXPECT_TRUE(treeOf(one.path()) == treeOf(pool.path()));
    }
  }
}

TEST(Pool, PageHeldWholeWritesWhatItsLinesWould) {
  // A plain run holds each page whole; --changed-only takes its lines. Both must leave
  // the same bytes.
  for (unsigned seed : {4u, 5u, 6u, 7u}) {
    SCOPED_TRACE(seed);
    TempDir whole, lines;
    makeSite(whole, seed);
    makeSite(lines, seed);
    RunResult a = tooltest::runTool(whole.path(), {"-r", "s.html"});
    RunResult b = tooltest::runTool(lines.path(), {"-r", "--changed-only", "s.html"});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_TRUE(treeOf(whole.path()) == treeOf(lines.path()));
  }
}

TEST(Pool, WalkWaitsOnceItHoldsTheBoundOfPagesInHand) {
  // The first job does not finish, so no later job's lines can be printed: the walk may get
  // only a bounded number of pages ahead, then it waits for room.
  constexpr int kMany = 1000;
  std::atomic<bool> release{false};
  std::atomic<int> given{0};
  std::atomic<bool> allGiven{false};
  bool sawWait = false;
  int givenAtWait = 0;
  {
    mgraft::PagePool pool(2);
    pool.submit(
        [&](bool) {
          while (!release) std::this_thread::yield();
          return true;
        },
        {0, 0});
    std::thread watcher([&] {
      while (!pool.waitingForRoom() && !allGiven) std::this_thread::yield();
      sawWait = pool.waitingForRoom();
      givenAtWait = given;
      release = true;
    });
    for (int i = 1; i <= kMany; ++i) {
      pool.submit([](bool) { return true; }, {0, static_cast<std::uint64_t>(i)});
      ++given;
    }
    allGiven = true;
    watcher.join();
    pool.finish();
  }
  EXPECT_TRUE(sawWait) << "the walk gave all " << kMany << " pages without waiting";
  EXPECT_LT(givenAtWait, kMany);
}

// The rule by which a pool on a slow file system grows: twice the workers while the
// process keeps less than half a processor busy per thread (the workers and the walk) and
// batches wait for a worker; never past the bound, and not on an unknown time.
TEST(Pool, GrowsOnlyWhileItsWorkersMostlyWait) {
  struct Case {
    const char* name;
    int workers, bound;
    std::int64_t processor, wall;
    bool backlog;
    int expected;
  };
  const std::int64_t ms = 1'000'000;
  const Case cases[] = {
      {"waiting with batches queued", 8, 64, 10 * ms, 100 * ms, true, 16},
      {"just under half busy", 8, 64, 449 * ms, 100 * ms, true, 16},
      {"half busy", 8, 64, 450 * ms, 100 * ms, true, 8},
      {"busy", 8, 64, 900 * ms, 100 * ms, true, 8},
      {"nothing queued", 8, 64, 0, 100 * ms, false, 8},
      {"at the bound", 64, 64, 0, 100 * ms, true, 64},
      {"near the bound", 40, 64, 0, 100 * ms, true, 64},
      {"processor time unknown", 8, 64, -1, 100 * ms, true, 8},
      {"no time passed", 8, 64, 0, 0, true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mgraft::grownWorkers(c.workers, c.bound, c.processor, c.wall, c.backlog), c.expected);
  }
}

// The process's processor time as a test sets it.
class SetProcessorTime : public mg::platform::EnvWrapper {
 public:
  std::int64_t processorTime() override { return now.load(); }
  std::atomic<std::int64_t> now{0};
};

// A pool that may grow: its two workers are held in their first batches while more batches
// wait. When the process uses no processor meanwhile, it starts more workers, up to its
// bound; when it keeps every thread busy, it starts none.
TEST(Pool, GrowsWhileItsWorkersWaitAndNoFurther) {
  struct Case {
    const char* name;
    std::int64_t processorPerStep;  // the processor time used between two batches given
    bool grows;
  };
  const Case cases[] = {{"workers waiting", 0, true}, {"workers busy", 1'000'000'000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetProcessorTime env;
    const mg::platform::EnvOverride use(env);
    std::atomic<bool> release{false};
    int workersSeen = 0;
    {
      mgraft::PagePool pool(2, 0, 8);
      ASSERT_EQ(pool.workers(), 2);
      // Five batches: no more than two workers have room for.
      for (int b = 0; b < 5; ++b) {
        for (std::size_t p = 0; p < mgraft::PagePool::kBatchPages; ++p) {
          pool.submit(
              [&](bool) {
                while (!release) std::this_thread::yield();
                return true;
              },
              {1, static_cast<std::uint64_t>(b * 100 + static_cast<int>(p))});
        }
        // Time for the pool to tell how busy it was since the last batch.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        env.now += c.processorPerStep;
      }
      workersSeen = pool.workers();
      release = true;
      pool.finish();
    }
    if (c.grows) {
      EXPECT_GT(workersSeen, 2);
      EXPECT_LE(workersSeen, 8);
    } else {
      EXPECT_EQ(workersSeen, 2);
    }
  }
}

#ifdef __linux__
// The threads of this process, as the system lists them.
int threadsNow() {
  int n = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ++n;
    }
    closedir(tasks);
  }
  return n;
}

// However many workers are asked for, a pool starts no more than its bound: past that the
// threads only wait for a processor, and each costs a stack.
TEST(Pool, StartsNoMoreWorkersThanItsBound) {
  const int bound = mgraft::PagePool::workerBound();
  EXPECT_GE(bound, mgraft::PagePool::kMaxWaitingWorkers);
  // A thread started and joined first: a sanitizer's own helper thread, made with the first
  // thread of the process, is then counted in `before`, not among the workers.
  std::thread([] {}).join();
  const int before = threadsNow();
  ASSERT_GT(before, 0);
  for (const int asked : {100000, mgraft::workerCount(100000)}) {
    SCOPED_TRACE(asked);
    EXPECT_LE(mgraft::workerCount(asked), bound);
    mgraft::PagePool pool(asked);
    EXPECT_LE(threadsNow() - before, bound);
    pool.finish();
  }
  EXPECT_EQ(mgraft::workerCount(3), 3);
}
#endif

// A run with far more workers asked for than could help prints and writes what one worker
// does, on a site and on one named page.
TEST(Pool, HugeJobCountRunsAsOneWorker) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {{"walk", {"-r", "s.html"}}, {"one named page", {"s.html", "--", "f1/p0.html"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir one, many;
    makeSite(one, 4);
    makeSite(many, 4);
    std::vector<std::string> sequential = c.args;
    sequential.insert(sequential.begin(), "--jobs=1");
    std::vector<std::string> huge = c.args;
    huge.insert(huge.begin(), "--jobs=100000");
    const RunResult a = tooltest::runTool(one.path(), sequential);
    const RunResult b = tooltest::runTool(many.path(), huge);
    EXPECT_EQ(withoutRoot(a.out, one.path()), withoutRoot(b.out, many.path()));
    EXPECT_EQ(withoutRoot(a.err, one.path()), withoutRoot(b.err, many.path()));
    EXPECT_EQ(a.status, b.status);
    EXPECT_TRUE(treeOf(one.path()) == treeOf(many.path()));
  }
}

#ifndef _WIN32
// In a child process (the stop request stays for good): the first job is running when the
// stop is asked for; it finishes, and so do the jobs of its batch (in hand), but the jobs of
// the batches behind it never start. Exits 0 when so.
[[noreturn]] void stopWhileJobsWait(int inHand) {
  mg::platform::installStopSignals();
  std::atomic<bool> started{false}, release{false}, firstDone{false};
  std::atomic<int> ran{0};
  {
    mgraft::PagePool pool(1);
    pool.submit(
        [&](bool) {
          started = true;
          while (!release) std::this_thread::yield();
          firstDone = true;
          return true;
        },
        {0, 0});
    for (int i = 1; i < inHand; ++i) {
      pool.submit(
          [&](bool) {
            ++ran;
            return true;
          },
          {0, static_cast<std::uint64_t>(i)});
    }
    pool.handOut();
    // More than a batch behind it: a full batch goes out at once, the rest at finish().
    for (int i = 100; i <= 120; ++i) {
      pool.submit(
          [&](bool) {
            ++ran;
            return true;
          },
          {0, static_cast<std::uint64_t>(i)});
    }
    while (!started) std::this_thread::yield();
    std::raise(SIGTERM);
    release = true;
    pool.finish();
  }
  std::fprintf(stderr, "first job %s, %d more jobs ran\n", firstDone ? "finished" : "not finished", ran.load());
  std::fflush(stderr);
  std::_Exit(firstDone && ran == inHand - 1 ? 0 : 1);
}

TEST(Pool, StopRequestDropsTheJobsNotYetStarted) {
  struct Case {
    const char* name;
    int inHand;  // the jobs of the first batch
    const char* said;
  };
  const Case cases[] = {{"the first job in a batch of its own", 1, "first job finished, 0 more jobs ran"},
                        {"mid-batch", 10, "first job finished, 9 more jobs ran"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(stopWhileJobsWait(c.inHand), testing::ExitedWithCode(0), c.said);
  }
}
#else
TEST(Pool, StopRequestDropsTheJobsNotYetStarted) {
  GTEST_SKIP() << "asks for the stop by raising SIGTERM, which only a POSIX system delivers to its handler";
}
#endif

}  // namespace
