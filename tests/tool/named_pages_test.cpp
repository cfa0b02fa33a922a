// Pages named on the command line ("--") or in a list (--files-from): each test
// builds a small tree, runs the built mgraft there and compares its output and
// the pages' bytes with those of the walk over the same pages.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runtime/platform/env.hpp"
#include "runtime/platform/env_wrapper.hpp"
#include "tool/mgraft.hpp"
#include "tool/named_pages.hpp"
#include "tool/tool_harness.hpp"

using tooltest::header;
using tooltest::kDefaultExtensions;
using tooltest::kUsage;
using tooltest::RunResult;
using tooltest::runTool;
using tooltest::TempDir;
using tooltest::usageError;

namespace {

const std::string kBlock = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n";
const std::string kSource = "<body>\n" + kBlock + "</body>\n";
const std::string kOld = "<p>top</p>\n<!--XSTARTX-->\n<nav>old</nav>\n<!--XENDX-->\n";
const std::string kNew = "<p>top</p>\n" + kBlock;

std::string counted(int n) { return std::to_string(n) + " files updated...\n"; }

using Files = std::map<std::string, std::string>;

// Every folder holds a target, so the walk prints no header that named pages
// would not print too.
const Files kSite = {
    {"s.html", kSource},       {"a.html", kOld},         {"b.htm", "x\r\n<!--XSTARTX-->\r\n<!--XENDX-->\r\n"},
    {"empty.html", ""},        {"plain.html", "<p/>\n"}, {"x.css", kOld},
    {"other/f.html", kOld},    {"sub/c.html", kOld},     {"sub/deep/d.php", kOld},
    {"sub/deep/e.html", kNew},
};
// The targets of kSite in the order the walk takes them.
const std::vector<std::string> kWalkOrder = {"a.html",       "b.htm",      "empty.html",     "plain.html",
                                             "other/f.html", "sub/c.html", "sub/deep/d.php", "sub/deep/e.html"};

void putAll(const TempDir& dir, const Files& files) {
  for (const auto& [rel, bytes] : files) dir.put(rel, bytes);
}

Files contents(const TempDir& dir) {
  Files now;
  for (const auto& [rel, bytes] : kSite) now[rel] = dir.get(rel);
  return now;
}

std::string joined(const std::vector<std::string>& names, char end) {
  std::string text;
  for (const std::string& name : names) text += name + end;
  return text;
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

#ifndef _WIN32
// Runs mgraft in `dir` with `input` as its standard input.
RunResult runWithInput(const std::string& dir, const std::vector<std::string>& args, const std::string& input) {
  TempDir feed;
  feed.put("input", input);
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const std::string inputPath = feed.at("input");
  pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(inputPath.c_str(), O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) ::_exit(126);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(125);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(MGRAFT_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(MGRAFT_PATH, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  return tooltest::finishTool(pid, out[0], err[0]);
}
#endif

// The same names as the walk finds, given by "--", by a list of lines, by a
// NUL-separated list and on standard input, give the walk's lines, exit
// status and pages, one page at a time and through the pool.
TEST(NamedPages, SamePagesAndLinesAsTheWalk) {
  struct Way {
    const char* name;
    std::vector<std::string> args;  // after the source
    std::string list;               // written to list.txt (or given on standard input)
    bool onInput = false;
  };
  // A list written on Windows: each line ends in CR LF.
  std::string crlf = "\n";
  for (const std::string& name : kWalkOrder) crlf += name + "\r\n";
  const Way ways[] = {
      {"after --", plus({"--"}, kWalkOrder), ""},
      {"--files-from, lines", {"--files-from=list.txt"}, joined(kWalkOrder, '\n')},
      {"--files-from, CR LF lines and a blank one", {"--files-from", "list.txt"}, crlf},
      {"--files-from --null", {"--null", "--files-from=list.txt"}, joined(kWalkOrder, '\0')},
      {"--files-from=- --null", {"--files-from=-", "--null"}, joined(kWalkOrder, '\0'), true},
  };
  const std::vector<std::vector<std::string>> modes = {
      {}, {"--check"}, {"--diff"}, {"--changed-only"}, {"--match-eol", "--indent"}};
  for (const std::vector<std::string>& mode : modes) {
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
      const std::vector<std::string> options = plus(mode, {jobs});
      SCOPED_TRACE(joined(options, ' '));
      TempDir walked;
      putAll(walked, kSite);
      const RunResult walk = runTool(walked.path(), plus(options, {"-r", "s.html"}));
      ASSERT_NE(walk.out.find("d.php"), std::string::npos) << walk.out << walk.err;
      for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
#ifdef _WIN32
        if (way.onInput) continue;  // the harness gives the program no standard input there
#endif
        TempDir dir;
        putAll(dir, kSite);
        const std::string& list = way.list;
        if (!way.onInput && !list.empty()) dir.put("list.txt", list);
        const std::vector<std::string> args = plus(plus(options, {"s.html"}), way.args);
        RunResult named;
#ifndef _WIN32
        named = way.onInput ? runWithInput(dir.path(), args, list) : runTool(dir.path(), args);
#else
        named = runTool(dir.path(), args);
#endif
        // The headers name each run's own folder.
        const auto rooted = [](std::string text, const std::string& from, const std::string& to) {
          for (std::string::size_type at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
          return text;
        };
        EXPECT_EQ(named.out, rooted(walk.out, walked.path(), dir.path()));
        EXPECT_EQ(named.err, rooted(walk.err, walked.path(), dir.path()));
        EXPECT_EQ(named.status, walk.status);
        EXPECT_EQ(contents(dir), contents(walked));
      }
    }
  }
}

// "[folder]" in `lines` as the header the walk prints for that folder of `dir`
// ("[]" for the start folder).
std::string withHeaders(const TempDir& dir, std::string lines) {
  for (std::string::size_type open; (open = lines.find('[')) != std::string::npos;) {
    const std::string::size_type close = lines.find(']', open);
    const std::string rel = lines.substr(open + 1, close - open - 1);
    lines.replace(open, close + 1 - open, header(rel.empty() ? dir.path() : dir.at(rel)));
  }
  return lines;
}

// A name that is no target is answered all the same, one line each, under the
// header of its folder.
TEST(NamedPages, EveryNameGetsItsLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // options (before the source) and the pages after "--"
    std::string lines;              // "[folder]" for a folder's header
    int outOfDate;
    int status;  // with --check
    bool posixOnly = false;
  };
  const Case cases[] = {
      {"wrong extension", {"x.css"}, "[]x.css skipped (not a target)\n", 0, 0},
      {"the source itself", {"s.html"}, "[]s.html skipped (the source file)\n", 0, 0},
      {"missing", {"gone.html"}, "[]gone.html not updated (No such file or directory)\n", 0, 1},
      {"a folder", {"sub"}, "[]sub skipped (not a target)\n", 0, 0},
      {"a folder with a target's name", {"old.htm"}, "[]old.htm not updated (not a regular file)\n", 0, 1},
      {"a folder written as one", {"sub/"}, "[]sub not updated (not a regular file)\n", 0, 1},
      {"excluded by name", {"--exclude=a.*", "a.html"}, "[]a.html skipped (excluded)\n", 0, 0},
      {"in an excluded folder", {"--exclude=sub", "sub/c.html"}, "[sub]c.html skipped (excluded)\n", 0, 0},
      {"in a version-control folder", {"--exclude-vcs", ".git/g.html"}, "[.git]g.html skipped (excluded)\n", 0, 0},
      {"in a missing folder", {"nope/a.html"}, "[nope]a.html not updated (No such file or directory)\n", 0, 1},
      {"a FIFO", {"pipe.html"}, "[]pipe.html not updated (not a regular file)\n", 0, 1, true},
      {"through a folder link",
       {"lnk/c.html"},
       "[lnk]c.html not updated (folder lnk is a symbolic link, not followed)\n",
       0,
       1,
       true},
      {"a page given twice", {"a.html", "a.html"}, "[]a.html out of date\na.html out of date\n", 2, 1},
      {"back and forth between folders",
       {"a.html", "sub/c.html", "./a.html"},
       "[]a.html out of date\n[sub]c.html out of date\n[]a.html out of date\n",
       3,
       1},
      {"none", {}, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.posixOnly && testsupport::kWindows) continue;
    TempDir dir;
    putAll(dir, {{"s.html", kSource},
                 {"a.html", kOld},
                 {"x.css", kOld},
                 {"sub/c.html", kOld},
                 {"old.htm/x", ""},
                 {".git/g.html", kOld}});
#ifndef _WIN32
    if (c.posixOnly) {
      ASSERT_EQ(::mkfifo(dir.at("pipe.html").c_str(), 0644), 0);
      ASSERT_EQ(::symlink("sub", dir.at("lnk").c_str()), 0);
    }
#endif
    std::vector<std::string> options = {"--check"}, pages;
    for (const std::string& a : c.args) (a.rfind("--", 0) == 0 ? options : pages).push_back(a);
    const RunResult r = runTool(dir.path(), plus(plus(options, {"s.html", "--"}), pages));
    EXPECT_EQ(r.out,
              kDefaultExtensions + withHeaders(dir, c.lines) + std::to_string(c.outOfDate) + " files out of date...\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(dir.get("a.html"), kOld);
    EXPECT_EQ(dir.get("sub/c.html"), kOld);
  }
}

// Named pages are the prepend mode's target list: each file gets the source
// once, however often and by whatever name it is named, also when one page is
// written before the next name is opened (one page at a time).
TEST(NamedPages, FillThePrependModesList) {
  for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
    SCOPED_TRACE(jobs);
    TempDir dir;
    putAll(dir, {{"s.html", "<p>head</p>\n"},
                 {"a.html", "<p>a</p>\n"},
                 {"b.html", "<p>b</p>\n"},
                 {"sub/c.html", "<p>c</p>\n"}});
    std::vector<std::string> pages = {"sub/c.html", "a.html", "gone.html", "./sub/c.html", "x.css"};
    std::string lines =
        "[sub]c.html modified\n[]a.html modified\ngone.html no found\n[sub]c.html same file as sub/c.html\n"
        "[]x.css skipped (not a target)\n";
#ifndef _WIN32
    // A link made by the page's owner leads to it.
    ASSERT_EQ(::symlink("a.html", dir.at("l.html").c_str()), 0);
    pages.push_back("l.html");
    lines += "l.html same file as a.html\n";
#endif
    const RunResult r = runTool(dir.path(), plus({jobs, "-i", "s.html", "--"}, pages));
    EXPECT_EQ(r.out, kDefaultExtensions + withHeaders(dir, lines) + counted(2));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.get("a.html"), "<p>head</p>\n<p>a</p>\n");
    EXPECT_EQ(dir.get("sub/c.html"), "<p>head</p>\n<p>c</p>\n");
    EXPECT_EQ(dir.get("b.html"), "<p>b</p>\n");  // not named: left alone
  }
}

// A list that cannot be read stops the run as a missing source does: a check
// or a strict run fails.
TEST(NamedPages, UnreadableListStopsTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string line;
    int status;
  };
  const Case cases[] = {
      {"missing", {"--files-from=nope.txt"}, "nope.txt not loaded (No such file or directory)\n", 0},
      {"missing, --check",
       {"--check", "--files-from=nope.txt"},
       "nope.txt not loaded (No such file or directory)\n",
       1},
      {"missing, --strict",
       {"--strict", "--files-from=nope.txt"},
       "nope.txt not loaded (No such file or directory)\n",
       2},
      {"a zero byte in a list of lines",
       {"--files-from=zero.txt"},
       "zero.txt not loaded (a name holds a zero byte; see --null)\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    putAll(dir, {{"s.html", kSource}, {"a.html", kOld}, {"zero.txt", std::string("a.html\0b.html\n", 14)}});
    const RunResult r = runTool(dir.path(), plus(c.args, {"s.html"}));
    EXPECT_EQ(r.out, kDefaultExtensions + c.line);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(dir.get("a.html"), kOld);
  }
}

// --diff with named pages: paths relative to the start folder, as the walk's.
TEST(NamedPages, DiffPathsAreRelativeToTheStart) {
  TempDir dir;
  putAll(dir, {{"s.html", kSource}, {"sub/c.html", kOld}});
  const RunResult r = runTool(dir.path(), {"--diff", "s.html", "--", "./sub//c.html"});
  EXPECT_EQ(r.out.rfind("--- a/sub/c.html\n+++ b/sub/c.html\n", 0), 0u) << r.out;
  EXPECT_EQ(dir.get("sub/c.html"), kOld);
}

// Records every name opened, and the folder it was opened in.
class RecordingCalls : public mg::platform::EnvWrapper {
 public:
  int openAt(int dirFd, const char* name, unsigned flags, unsigned mode) override {
    opened.emplace_back(dirFd == mg::platform::kWorkingDirectory, name);
    return EnvWrapper::openAt(dirFd, name, flags, mode);
  }
  std::vector<std::pair<bool, std::string>> opened;  // (from the working folder, name)
};

// A named page is opened once, by its last name, in its folder held open; the
// folders on its way one by one from the working folder. No path with a
// separator is ever opened, so a folder swapped for a link on the way cannot
// lead elsewhere.
TEST(NamedPages, EachPageOpenedOnceByItsNameInItsFolder) {
  TempDir dir;
  putAll(dir, {{"a.html", kOld}, {"sub/deep/d.html", kOld}});
  mgraft::resetGlobals();
  mgraft::sourcePath = "s.html";
  mgraft::verbose = false;
  mgraft::options.jobs = 1;
  for (const char* line : {"<!--XSTARTX-->\n", "<nav>new</nav>\n", "<!--XENDX-->\n"})
    mgraft::sourceBlock.push(mg::Dyn(line));
  RecordingCalls calls;
  {
    testsupport::CwdGuard back;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    mg::platform::EnvOverride use(calls);
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    mgraft::updateNamedPages({"sub/deep/d.html", "a.html"}, mgraft::PageRun::fromGlobals());
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, header(dir.at("sub/deep")) + "d.html updated\n" + header(dir.path()) + "a.html updated\n");
  }
  EXPECT_EQ(dir.get("sub/deep/d.html"), kNew);
  EXPECT_EQ(dir.get("a.html"), kNew);
  std::map<std::string, int> pages;
  for (const auto& [fromWorking, name] : calls.opened) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find_first_of("/\\"), std::string::npos);
    // Only the start of each way is opened from the working folder.
    if (fromWorking) {
      EXPECT_EQ(name, ".");
    }
    if (name == "a.html" || name == "d.html") ++pages[name];
  }
  EXPECT_EQ(pages, (std::map<std::string, int>{{"a.html", 1}, {"d.html", 1}}));
  mgraft::resetGlobals();
}

TEST(SplitPagePath, FoldersLastNameAndRoot) {
  struct Case {
    std::string name;
    bool absolute;
    std::vector<std::string> folders;
    std::string last;
    bool folderEnd;
  };
  const Case cases[] = {
      {"a.html", false, {}, "a.html", false},
      {"./sub//deep/./a.html", false, {"sub", "deep"}, "a.html", false},
      {"../up/a.html", false, {"..", "up"}, "a.html", false},
      {"sub/", false, {}, "sub", true},
      {"sub/..", false, {"sub"}, "..", true},
      {".", false, {}, ".", true},
      {"/srv/a.html", true, {"srv"}, "a.html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mgraft::PagePath path = mgraft::splitPagePath(c.name);
    EXPECT_EQ(path.absolute, c.absolute);
    EXPECT_EQ(path.folders, c.folders);
    EXPECT_EQ(path.last, c.last);
    EXPECT_EQ(path.folderEnd, c.folderEnd);
  }
}

TEST(SplitNameList, LinesOrNulSeparated) {
  struct Case {
    std::string bytes;
    bool nul;
    bool ok;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a\nb c\n\nd", false, true, {"a", "b c", "d"}},
      {"a\r\nb\r\n", false, true, {"a", "b"}},
      {" a \n", false, true, {" a "}},  // names are exact: no blank is dropped
      {std::string("a\0b\n", 4), false, false, {"a"}},
      {std::string("a\nb\0\0c\r\0", 8), true, true, {"a\nb", "c\r"}},
      {"", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<std::string> names;
    EXPECT_EQ(mgraft::splitNameList(c.bytes, c.nul, names), c.ok);
    if (c.ok) {
      EXPECT_EQ(names, c.names);
    }
  }
}

}  // namespace
