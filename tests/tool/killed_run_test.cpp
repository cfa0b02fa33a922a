// A run over a site of many folders, killed outright (SIGKILL; TerminateProcess on
// Windows) at instants at random, again and again, and one stopped by Ctrl+C (SIGINT; the
// console's Ctrl+C event on Windows). Right after each kill every page is
// its old or its new self, or a journal beside it holds what was overwritten; nothing
// else of the run's may be left but the named temporary files of pages in hand, at most
// one per worker. The next run then restores and updates every page and, where a killed
// run's temporary file can be proved its own (see tool/leftovers.hpp), removes it: the
// site is left with nothing a web server would serve that the user did not put there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tool/leftovers.hpp"
#include "tool/page_fixtures.hpp"
#include "tool/tool_harness.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tooltest::RunResult;
using tooltest::TempDir;

bool hasPrefix(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

bool isJournal(const std::string& name) { return hasPrefix(name, ".mg-journal-"); }
bool isTemporary(const std::string& name) { return hasPrefix(name, ".mg-") && !isJournal(name); }

std::string folderName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "f%02d", i);
  return name;
}

struct Site {
  int folders;
  int pagesPerFolder;
  int linkedEvery;  // every n-th page of a folder has a second hard link
};

// What one look at the site found.
struct Look {
  int fresh = 0, stale = 0, journaled = 0, torn = 0;
  int temporaries = 0, journals = 0, strays = 0;
};

Look look(const TempDir& dir, const Site& site, const tooltest::Pages& pages) {
  Look out;
  for (int f = 0; f < site.folders; ++f) {
    const std::string folder = folderName(f);
    bool journalHere = false;
    for (const std::string& name : tooltest::namesIn(dir.at(folder))) {
      if (isJournal(name)) {
        ++out.journals;
        journalHere = true;
      } else if (isTemporary(name)) {
        ++out.temporaries;
      } else if (!(name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) &&
                 !(name.size() > 7 && name.compare(name.size() - 7, 7, ".second") == 0)) {
        ++out.strays;
      }
    }
    for (int i = 0; i < site.pagesPerFolder; ++i) {
      const std::string now = dir.get(folder + "/" + tooltest::pageName(i));
      if (now == pages.newPage) {
        ++out.fresh;
      } else if (now == pages.oldPage) {
        ++out.stale;
      } else if (journalHere && i % site.linkedEvery == 0) {
        ++out.journaled;
      } else {
        ++out.torn;
        ADD_FAILURE() << folder << "/" << tooltest::pageName(i) << " is neither old nor new, and has no journal";
      }
    }
  }
  return out;
}

// Every page of `site` in `dir` as its old self; false when one cannot be written.
bool putOldPages(const TempDir& dir, const Site& site, const tooltest::Pages& pages) {
  for (int f = 0; f < site.folders; ++f)
    for (int i = 0; i < site.pagesPerFolder; ++i)
      if (!dir.put(folderName(f) + "/" + tooltest::pageName(i), pages.oldPage)) return false;
  return true;
}

TEST(KilledRun, EveryPageOldNewOrJournaledAndNoLeftoverAfterTheNextRun) {
  // Wine runs the tool a good deal slower: fewer pages and kills there.
  const bool windows = testsupport::kWindows;
  const Site site = windows ? Site{4, 100, 10} : Site{20, 100, 10};
  const int kills = windows ? 8 : 40, workers = 8;
  const int total = site.folders * site.pagesPerFolder;
  const tooltest::Pages pages = tooltest::makePages(2048);
  TempDir dir;
  ASSERT_TRUE(dir.put("s.html", tooltest::kFaultSource));
  auto reset = [&] { return putOldPages(dir, site, pages); };
  ASSERT_TRUE(reset());
  for (int f = 0; f < site.folders; ++f)
    for (int i = 0; i < site.pagesPerFolder; i += site.linkedEvery) {
      const std::string page = dir.at(folderName(f) + "/" + tooltest::pageName(i));
      ASSERT_TRUE(testsupport::hardLink(page, page + ".second"));
    }
  const bool provable = tooltest::leftoversProvable(dir.at(folderName(0)));
  const std::vector<std::string> args{"-r", "--jobs=" + std::to_string(workers), "s.html"};
  const std::string counted = std::to_string(total) + " files updated...";

  // How long a whole run takes: the middle of three.
  std::vector<Clock::duration> runs;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(reset());
    const Clock::time_point start = Clock::now();
    RunResult r = tooltest::runTool(dir.path(), args);
    runs.push_back(Clock::now() - start);
    ASSERT_EQ(r.status, 0);
    ASSERT_NE(r.out.find(counted), std::string::npos) << r.out;
  }
  std::sort(runs.begin(), runs.end());

  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> unit(0, 1);
  bool checkedOnce = false;
  int midRun = 0, leftAfterKill = 0, killsLeavingOne = 0, journaledPages = 0, leftAfterNext = 0;
  for (int k = 0; k < kills && !HasFailure(); ++k) {
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(runs[1] * unit(random));
    SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(delay.count()) + " us");
    ASSERT_TRUE(reset());
    int outFd = -1, errFd = -1;
    const pid_t pid = tooltest::startTool(dir.path(), args, &outFd, &errFd);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(delay);
    tooltest::killTool(pid);
    tooltest::finishTool(pid, outFd, errFd);

    const Look killed = look(dir, site, pages);
    EXPECT_EQ(killed.fresh + killed.stale + killed.journaled, total);
    EXPECT_LE(killed.temporaries, workers);
    EXPECT_EQ(killed.strays, 0);
    midRun += killed.fresh > 0 && killed.stale + killed.journaled > 0;
    leftAfterKill += killed.temporaries;
    killsLeavingOne += killed.temporaries > 0;
    journaledPages += killed.journaled;

    if (killed.temporaries > 0 && !checkedOnce) {
      // A run that writes nothing removes nothing either.
      checkedOnce = true;
      tooltest::runTool(dir.path(), {"-r", "--check", "s.html"});
      EXPECT_EQ(look(dir, site, pages).temporaries, killed.temporaries);
    }
    RunResult again = tooltest::runTool(dir.path(), args);
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find(counted), std::string::npos) << again.out;
    const Look next = look(dir, site, pages);
    EXPECT_EQ(next.fresh, total);
    EXPECT_EQ(next.journals, 0);
    if (provable) {
      EXPECT_EQ(next.temporaries, 0) << again.out;
      // Each is named as it goes.
      EXPECT_EQ(countOf(again.out, " removed (left by an interrupted run)\n"), killed.temporaries) << again.out;
    } else {
      // Left alone, never anything more; the test clears them for the next kill.
      EXPECT_LE(next.temporaries, killed.temporaries);
      for (int f = 0; f < site.folders; ++f)
        for (const std::string& name : tooltest::namesIn(dir.at(folderName(f))))
          if (isTemporary(name)) {
            EXPECT_EQ(std::remove(dir.at(folderName(f) + "/" + name).c_str()), 0) << name;
          }
    }
    leftAfterNext += next.temporaries;
  }
  std::printf(
      "[   info   ] %d kills of %d-page runs (%d workers), %d part of the way: %d left named temporary files (%d in "
      "all), %d pages journaled; after the next run %d temporary files remain (%s)\n",
      kills, total, workers, midRun, killsLeavingOne, leftAfterKill, journaledPages, leftAfterNext,
      provable ? "leftovers provable here" : "leftovers not provable here");
  RecordProperty("kills_leaving_a_temporary_file", killsLeavingOne);
  RecordProperty("temporary_files_after_the_next_run", leftAfterNext);
}

// The part of a run's output under the header of `folder`: up to the next header, or the end.
std::string sectionOf(const std::string& out, const std::string& root, const std::string& folder) {
  const std::string head = tooltest::header(folder);
  const std::size_t start = out.find(head);
  if (start == std::string::npos) return "";
  const std::size_t from = start + head.size();
  const std::size_t end = out.find("\n" + root, from);
  return out.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Ctrl+C at instants at random: the run stops between pages and ends as a stopped console
// program does (status 130 on Windows, the signal itself on POSIX), with no count line. Each
// page is old or new, each new one has its line under its folder's header and no old one
// has, and nothing of the run's is left beside them.
TEST(KilledRun, CtrlCStopsBetweenPagesWithALineForEveryPageWritten) {
  const bool windows = testsupport::kWindows;
  const Site site = windows ? Site{4, 100, 1000} : Site{10, 100, 1000};  // no second links
  const int stops = windows ? 4 : 12;
  const int total = site.folders * site.pagesPerFolder;
  const tooltest::Pages pages = tooltest::makePages(2048);
  TempDir dir;
  ASSERT_TRUE(dir.put("s.html", tooltest::kFaultSource));
  auto reset = [&] { return putOldPages(dir, site, pages); };
  const std::vector<std::string> args{"-r", "--jobs=4", "s.html"};
  const std::string counted = std::to_string(total) + " files updated...";

  std::vector<Clock::duration> runs;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(reset());
    const Clock::time_point start = Clock::now();
    const RunResult r = tooltest::runTool(dir.path(), args);
    runs.push_back(Clock::now() - start);
    ASSERT_EQ(r.status, 0);
  }
  std::sort(runs.begin(), runs.end());

  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> part(0.1, 0.9);
  int stoppedMidRun = 0;
  for (int k = 0; k < stops && !HasFailure(); ++k) {
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(runs[1] * part(random));
    SCOPED_TRACE("Ctrl+C " + std::to_string(k) + " after " + std::to_string(delay.count()) + " us");
    ASSERT_TRUE(reset());
    int outFd = -1, errFd = -1;
    const pid_t pid = tooltest::startToolInterruptible(dir.path(), args, &outFd, &errFd);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(delay);
    const bool endedFirst = tooltest::hasEnded(pid);
    const bool sent = tooltest::interruptTool(pid);
    const RunResult r = tooltest::finishTool(pid, outFd, errFd);
    if (endedFirst) {
      EXPECT_EQ(r.status, 0);
      continue;
    }
    // Ended as the key was pressed (then the press may find no run to reach).
    if (r.status == 0 && r.out.find(counted) != std::string::npos) continue;
    ASSERT_TRUE(sent);
    // Pressed before the program could take Ctrl+C (a process under Wine starts slowly): the
    // system's own handling ended it before it wrote a line or touched a page.
    if (r.out.empty() && r.err.empty()) {
      const Look untouched = look(dir, site, pages);
      EXPECT_EQ(untouched.stale, total);
      EXPECT_EQ(untouched.temporaries + untouched.journals + untouched.strays, 0);
      continue;
    }
    ++stoppedMidRun;
    if (windows) {
      EXPECT_EQ(r.status, 130) << r.out << r.err;
    } else {
      EXPECT_EQ(r.signal, SIGINT) << "status " << r.status << "\n" << r.out << r.err;
    }
    EXPECT_EQ(r.out.find("files updated..."), std::string::npos) << r.out;
    const Look stopped = look(dir, site, pages);
    EXPECT_EQ(stopped.fresh + stopped.stale, total);
    EXPECT_EQ(stopped.temporaries + stopped.journals + stopped.strays, 0);
    int lines = 0;
    for (int f = 0; f < site.folders; ++f) {
      // Built by appends: GCC 12 at -O3 warns falsely (-Wrestrict) of "literal" + string.
      std::string section = "\n";
      section += sectionOf(r.out, dir.path(), dir.at(folderName(f)));
      for (int i = 0; i < site.pagesPerFolder; ++i) {
        const std::string page = folderName(f) + "/" + tooltest::pageName(i);
        const bool fresh = dir.get(page) == pages.newPage;
        std::string wanted = "\n";
        wanted += tooltest::pageName(i);
        wanted += " updated\n";
        const bool line = section.find(wanted) != std::string::npos;
        EXPECT_EQ(line, fresh) << page << (fresh ? " was written without its line" : " has a line but is old");
        lines += line;
      }
    }
    EXPECT_EQ(countOf(r.out, " updated\n"), lines) << r.out;
  }
  std::printf("[   info   ] %d of %d presses of Ctrl+C stopped the run part of the way\n", stoppedMidRun, stops);
}

}  // namespace
