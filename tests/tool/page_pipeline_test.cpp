// End-to-end tests of the one page pipeline: a line of any length is one line
// for the block's ends, indentation, line ends and the diff; a second run
// changes nothing; --check after a run passes; --diff applied with patch and
// git gives what a real run writes; the same-file rule of prepend mode.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/env_wrapper.hpp"
#include "tool/mgraft.hpp"
#include "tool/page_edit.hpp"
#include "tool/tool_harness.hpp"
#include "tool/walk.hpp"

namespace {

using tooltest::RunResult;
using tooltest::runTool;
using tooltest::TempDir;

// Relative paths and their bytes.
using Files = std::map<std::string, std::string>;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kBlock = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n";

void putAll(const TempDir& dir, const Files& files) {
  for (const auto& [rel, bytes] : files) dir.put(rel, bytes);
}

Files getAll(const TempDir& dir, const Files& files) {
  Files now;
  for (const auto& [rel, bytes] : files) now[rel] = dir.get(rel);
  return now;
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool hasCommand(const std::string& name) {
  const std::string line = "command -v " + name + " > /dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

// Applies `diff` in `dir` with `command`; "" when it went through.
std::string applyDiff(const TempDir& dir, const std::string& diff, const std::string& command) {
  TempDir scratch;
  scratch.put("in.diff", diff);
  // A ceiling at the tree's parent keeps git from taking a repository above it for the tree's own.
  const std::string parent = dir.path().substr(0, dir.path().rfind('/'));
  const std::string line = "cd '" + dir.path() + "' && GIT_CEILING_DIRECTORIES='" + parent + "' " + command + " < '" +
                           scratch.at("in.diff") + "' > '" + scratch.at("log") + "' 2>&1";
  const int status = std::system(line.c_str());
  if (status == 0) return "";
  return command + " ended with " + std::to_string(status) + ": " + scratch.get("log");
}

// What a run over `files` with `args` writes, and the checks every run must
// pass: a second run writes the same bytes, --check right after passes, and
// --diff over the original pages, applied with patch -p1 and with git apply,
// gives exactly the pages the real run wrote.
Files expectSteady(const Files& files, const std::vector<std::string>& args, bool applyDiffs = true) {
  TempDir real;
  putAll(real, files);
  const RunResult first = runTool(real.path(), args);
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  const Files written = getAll(real, files);
  const bool prepend = std::find(args.begin(), args.end(), "-i") != args.end();
  if (!prepend) {
    // Prepend mode adds the source on every run, as it always did.
    const RunResult second = runTool(real.path(), args);
    EXPECT_EQ(getAll(real, files), written) << "a second run changed the pages";
    const RunResult check = runTool(real.path(), plus(args, {"--check"}));
    EXPECT_EQ(check.status, 0) << "--check after a run: " << check.out;
  }
  if (!applyDiffs) return written;
  for (const char* command : {"patch -p1 -s --no-backup-if-mismatch", "git apply -p1"}) {
    SCOPED_TRACE(command);
    const std::string tool = std::string(command).substr(0, std::string(command).find(' '));
    if (!hasCommand(tool)) continue;
    TempDir dir;
    putAll(dir, files);
    const RunResult diff = runTool(dir.path(), plus(args, {"--diff"}));
    EXPECT_EQ(diff.status, 0) << diff.err;
    EXPECT_EQ(getAll(dir, files), files) << "--diff wrote a page";
    if (diff.out.empty()) {
      EXPECT_EQ(written, files);
      continue;
    }
    EXPECT_EQ(applyDiff(dir, diff.out, command), "");
    EXPECT_EQ(getAll(dir, files), written);
  }
  return written;
}

TEST(PagePipeline, LongLinesAreWholeLines) {
  const std::string l70(70000, 'a');
  const std::string l200(200000, 'b');
  const std::string l65(65535 - 1, 'c');  // with its line feed exactly one piece
  struct Case {
    const char* name;
    std::string source;
    std::string page;
    std::string expected;  // the page after a run
  };
  const Case cases[] = {
      {"long lines before and after the block", kBlock,
       l200 + "\n" + "<!--XSTARTX-->\nold\n<!--XENDX-->\n" + l70 + "\n", l200 + "\n" + kBlock + l70 + "\n"},
      {"long last line without a line end", kBlock, "<!--XSTARTX-->\n<!--XENDX-->\n" + l200, kBlock + l200},
      {"long lines inside the old block", kBlock, "top\n<!--XSTARTX-->\n" + l200 + "\n" + l70 + "\n<!--XENDX-->\nz\n",
       "top\n" + kBlock + "z\n"},
      {"long lines inside the new block", "<!--XSTARTX-->\n" + l200 + "\n<!--XENDX-->\n",
       "top\n<!--XSTARTX-->\n<!--XENDX-->\nz\n", "top\n<!--XSTARTX-->\n" + l200 + "\n<!--XENDX-->\nz\n"},
      {"a line of exactly one piece", kBlock, l65 + "\n<!--XSTARTX-->\n<!--XENDX-->\n" + l65 + "\n",
       l65 + "\n" + kBlock + l65 + "\n"},
      {"a long page marker line is replaced whole", kBlock,
       "top\n" + l70 + "<!--XSTARTX-->\nold\n<!--XENDX-->" + l200 + "\nz\n", "top\n" + kBlock + "z\n"},
      // The source's end-marker line goes whole into the block, and so it stays.
      {"a long source end-marker line", "<!--XSTARTX-->\nm\n<!--XENDX-->" + l70 + "\n",
       "top\n<!--XSTARTX-->\nold\n<!--XENDX-->\nz\n", "top\n<!--XSTARTX-->\nm\n<!--XENDX-->" + l70 + "\nz\n"},
      {"a long source end-marker line at the page end", "<!--XSTARTX-->\nm\n<!--XENDX-->" + l70,
       "top\n<!--XSTARTX-->\n<!--XENDX-->", "top\n<!--XSTARTX-->\nm\n<!--XENDX-->" + l70},
      {"CR LF lines around long ones", kBlock, l70 + "\r\n<!--XSTARTX-->\r\n<!--XENDX-->\r\n" + l200 + "\r\n",
       l70 + "\r\n" + kBlock + l200 + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Files written = expectSteady({{"s.txt", c.source}, {"page.html", c.page}}, {"s.txt"});
    EXPECT_TRUE(written.at("page.html") == c.expected)
        << "page of " << written.at("page.html").size() << " bytes, " << c.expected.size() << " expected";
  }
}

TEST(PagePipeline, IndentAndLineEndsTakeWholeLines) {
  const std::string l70(70000, 'a');
  struct Case {
    const char* name;
    std::string source;
    std::string page;
    std::vector<std::string> options;
    std::string expected;
  };
  const Case cases[] = {
      // Indentation goes in front of each whole line, never inside a long one.
      {"indent with a long block line",
       "  <!--XSTARTX-->\n  " + l70 + "\n  <!--XENDX-->\n",
       "<div>\n\t<!--XSTARTX-->\n\t<!--XENDX-->\n</div>\n",
       {"--indent"},
       "<div>\n\t<!--XSTARTX-->\n\t" + l70 + "\n\t<!--XENDX-->\n</div>\n"},
      {"match-eol with a long block line",
       "<!--XSTARTX-->\n" + l70 + "\n<!--XENDX-->\n",
       "a\r\n<!--XSTARTX-->\r\n<!--XENDX-->\r\n",
       {"--match-eol"},
       "a\r\n<!--XSTARTX-->\r\n" + l70 + "\r\n<!--XENDX-->\r\n"},
      // The bytes of a mark at the head of the source's start-marker line are
      // no part of the block: its indentation is read after them.
      {"indent, source start line with a mark",
       "<html>\n" + kBom + "  <!--XSTARTX-->\n    m\n  <!--XENDX-->\n",
       "<div>\n\t<!--XSTARTX-->\n\t<!--XENDX-->\n</div>\n",
       {"--indent"},
       "<div>\n\t<!--XSTARTX-->\n\t  m\n\t<!--XENDX-->\n</div>\n"},
      {"indent, source start line with a mark, page with its own",
       "<html>\n" + kBom + "  <!--XSTARTX-->\n  <!--XENDX-->\n",
       kBom + "\t<!--XSTARTX-->\n\t<!--XENDX-->\n",
       {"--indent"},
       kBom + "\t<!--XSTARTX-->\n\t<!--XENDX-->\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Files written = expectSteady({{"s.txt", c.source}, {"page.html", c.page}}, plus(c.options, {"s.txt"}));
    EXPECT_TRUE(written.at("page.html") == c.expected) << written.at("page.html").substr(0, 200);
  }
}

TEST(PagePipeline, PrependDiffsApply) {
  struct Case {
    const char* name;
    std::string source;
    std::string page;
    std::string expected;
  };
  const Case cases[] = {
      {"a page of a mark alone", "HEAD\n", kBom, kBom + "HEAD\n"},
      {"a page of a mark alone, source without a line end", "HEAD", kBom, kBom + "HEAD\n"},
      {"a page of a mark and one open line", "HEAD\n", kBom + "body", kBom + "HEAD\nbody"},
      {"a source with a mark", kBom + "HEAD\n", "body\r\n", "HEAD\nbody\r\n"},
      {"a long source line", std::string(70000, 'h') + "\n", "body\n", std::string(70000, 'h') + "\nbody\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Files written = expectSteady({{"s.txt", c.source}, {"page.html", c.page}}, {"-i", "s.txt"});
    EXPECT_EQ(written.at("page.html"), c.expected);
  }
}

// What a page or a setting holds that would make a run do nothing without a
// word: said under --check and --strict, while a plain run prints and returns
// what it always did.
TEST(PagePipeline, NoSilentNoOps) {
  const std::string ext = tooltest::kDefaultExtensions;
  const std::string stale = "<!--XSTARTX-->\nold\n<!--XENDX-->\n";
  const std::string same = "The start marker '<!--XSTARTX-->' and the end marker '<!--XSTARTX-->' are the same text\n";
  const std::string second = "page.html holds a second '<!--XSTARTX-->' block, left as it is\n";
  const std::string open = "page.html has '<!--XSTARTX-->' without '<!--XENDX-->' after it\n";
  const std::string nothing = "Nothing to replace in page.html, skipped\n";
  struct Case {
    const char* name;
    Files files;  // besides s.txt, the source
    std::vector<std::string> options;
    std::string out;  // after the extension line and the header
    int status;
    bool walked = true;  // the header is printed (the run reached the pages)
  };
  const Files equal = {{"graftcfg.ini", "start = <!--XSTARTX-->\nend = <!--XSTARTX-->\n"},
                       {"page.html", "<!--XSTARTX-->\n"}};
  const Files twice = {{"page.html", kBlock + "between\n" + stale}};
  const Files unended = {{"page.html", "top\n<!--XSTARTX-->\nold\n"}};
  const Case cases[] = {
      {"equal markers, plain run", equal, {}, "page.html updated\n1 files updated...\n", 0},
      {"equal markers, --check", equal, {"--check"}, same, 1, false},
      {"equal markers, --strict", equal, {"--strict"}, same, 2, false},
      {"equal markers, --check --strict", equal, {"--check", "--strict"}, same, 2, false},
      {"second block, plain run", twice, {}, "page.html updated\n1 files updated...\n", 0},
      {"second block, --check", twice, {"--check"}, second + "0 files out of date...\n", 1},
      {"second block, --strict", twice, {"--strict"}, second + "page.html updated\n1 files updated...\n", 2},
      {"start marker without end marker, plain run", unended, {}, nothing + "0 files updated...\n", 0},
      {"start marker without end marker, --check", unended, {"--check"}, nothing + "0 files out of date...\n", 0},
      {"start marker without end marker, --strict", unended, {"--strict"}, nothing + open + "0 files updated...\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Files files = c.files;
    files["s.txt"] = c.files.count("graftcfg.ini") ? "<!--XSTARTX-->\n" : kBlock;
    putAll(dir, files);
    const RunResult r = runTool(dir.path(), plus(c.options, {"s.txt"}));
    EXPECT_EQ(r.out, ext + (c.walked ? tooltest::header(dir.path()) : "") + c.out);
    EXPECT_EQ(r.status, c.status);
    // Only the first block is ever replaced.
    EXPECT_EQ(dir.get("page.html"), files["page.html"]);
  }
}

// A header, a menu and a footer in one run: each page read once, every block
// of the run replaced in it, from the command line or from graftcfg.ini.
TEST(PagePipeline, SeveralBlocksPerRun) {
  auto block = [](char c, const std::string& body) {
    return "<!--XSTART" + std::string(1, c) + "-->\n" + body + "\n<!--XENDX-->\n";
  };
  const Files sources = {{"header.txt", "<html>\n" + block('H', "<h1>new</h1>")},
                         {"menu.txt", block('M', "<nav>new</nav>")},
                         {"footer.txt", block('F', "<p>new</p>") + "</html>\n"}};
  const std::string page = "top\n" + block('H', "old") + "a\n" + block('M', "old") + "b\n" + block('F', "old");
  const std::string updated =
      "top\n" + block('H', "<h1>new</h1>") + "a\n" + block('M', "<nav>new</nav>") + "b\n" + block('F', "<p>new</p>");
  const std::string partial = block('F', "old") + "x\n" + block('H', "old");
  const std::string partialUpdated = block('F', "<p>new</p>") + "x\n" + block('H', "<h1>new</h1>");
  Files site = sources;
  site["p1.html"] = page;
  site["p2.html"] = partial;
  site["p3.html"] = "no block\n";
  const std::string lines =
      "p1.html updated\np2.html updated (no <!--XSTARTM-->)\n"
      "Nothing to replace in p3.html, skipped\n2 files updated...\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string settings;  // graftcfg.ini, when not empty
  };
  const Case cases[] = {
      {"command line", {"--block=H:header.txt", "--block", "M:menu.txt", "--block=F:footer.txt"}, ""},
      {"positional source as one of them", {"#H", "header.txt", "--block=M:menu.txt", "--block=F:footer.txt"}, ""},
      {"settings file", {"-r"}, "block = H:header.txt\nblock = M:menu.txt\nblock = F:footer.txt\n"},
      {"settings file and command line", {"--block=H:header.txt"}, "block = M:menu.txt\nblock = F:footer.txt\n"},
      {"eight workers", {"--jobs=8", "--block=H:header.txt", "--block=M:menu.txt", "--block=F:footer.txt"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files = site;
    if (!c.settings.empty()) files["graftcfg.ini"] = c.settings;
    TempDir dir;
    putAll(dir, files);
    const RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.out, tooltest::kDefaultExtensions + tooltest::header(dir.path()) + lines);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.get("p1.html"), updated);
    EXPECT_EQ(dir.get("p2.html"), partialUpdated);
    // Written pages are current: --changed-only leaves them alone.
    const RunResult again = runTool(dir.path(), plus(c.args, {"--changed-only"}));
    EXPECT_EQ(again.out, tooltest::kDefaultExtensions + tooltest::header(dir.path()) +
                             "p1.html current\np2.html current\nNothing to replace in p3.html, skipped\n"
                             "0 files updated...\n");
    // A second run changes nothing, --check passes, and --diff applies.
    const Files written = expectSteady(files, c.args);
    EXPECT_EQ(written.at("p1.html"), updated);
    EXPECT_EQ(written.at("p2.html"), partialUpdated);
  }
}

TEST(PagePipeline, SeveralBlocksStopOrLeaveAlone) {
  const std::string h = "<!--XSTARTH-->\nh\n<!--XENDX-->\n";
  const std::string m = "<!--XSTARTM-->\nm\n<!--XENDX-->\n";
  const std::string nested = "<!--XSTARTH-->\n<!--XSTARTM-->\n<!--XENDX-->\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // after the extension line
    int status;
  };
  const Case cases[] = {
      {"blocks that overlap leave the page alone",
       {"--block=H:h.txt", "--block=M:m.txt"},
       "\n<root>\n------\npage.html not updated (the blocks of <!--XSTARTH--> and <!--XSTARTM--> overlap)\n"
       "0 files updated...\n",
       0},
      {"a missing source stops before any page", {"--block=H:h.txt", "--block=M:none.txt"}, "none.txt not found\n", 0},
      {"a source without its block stops before any page",
       {"--block=H:h.txt", "--block=X:m.txt"},
       "First marker '<!--XSTARTX-->' not found...\n" +
           tooltest::markersMissing("m.txt", "<!--XSTARTX-->", "<!--XENDX-->"),
       0},
      {"not with -i", {"-i", "--block=H:h.txt", "h.txt"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    putAll(dir, {{"h.txt", h}, {"m.txt", m}, {"page.html", nested}});
    const RunResult r = runTool(dir.path(), c.args);
    std::string out = r.out;
    if (const std::size_t at = out.find(dir.path()); at != std::string::npos) {
      out.replace(at, dir.path().size(), "<root>");
      const std::size_t rule = out.find('\n', at) + 1;
      out.replace(rule, dir.path().size(), "------");
    }
    if (c.out.empty()) {
      EXPECT_EQ(r.out, tooltest::kUsage);
      EXPECT_EQ(r.err, tooltest::usageError("--block works in marker mode only, not with -i"));
    } else {
      EXPECT_EQ(out, tooltest::kDefaultExtensions + c.out);
    }
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(dir.get("page.html"), nested);
  }
}

#ifndef _WIN32
// The system calls that open and replace pages, by page name.
class CountingCalls : public mg::platform::EnvWrapper {
 public:
  int openAt(int dirFd, const char* name, unsigned flags, unsigned mode) override {
    // A handle on the name alone reads nothing.
    if ((flags & mg::platform::kPathOnly) == 0) ++opened[name];
    return EnvWrapper::openAt(dirFd, name, flags, mode);
  }
  int renameAt(int fromDir, const char* from, int toDir, const char* to) override {
    ++replaced[to];
    return EnvWrapper::renameAt(fromDir, from, toDir, to);
  }
  int linkOpenFile(int fd, int dirFd, const char* name) override {
    ++replaced[name];
    return EnvWrapper::linkOpenFile(fd, dirFd, name);
  }
  std::map<std::string, int> opened, replaced;
};

// Three blocks: each page opened once to be read, and replaced once.
TEST(PagePipeline, SeveralBlocksOneOpenAndOneReplacementPerPage) {
  const std::string stale =
      "<!--XSTARTH-->\nh\n<!--XENDX-->\n<!--XSTARTM-->\nm\n<!--XENDX-->\n"
      "<!--XSTARTF-->\nf\n<!--XENDX-->\n";
  TempDir dir;
  putAll(dir, {{"p1.html", stale}, {"p2.html", stale}});
  mgraft::resetGlobals();
  mgraft::options.jobs = 1;
  mgraft::verbose = false;
  mgraft::PageRun run;
  run.jobs = 1;  // the walk's own thread, whose calls the counter sees in order
  run.end = "<!--XENDX-->";
  for (const char* c : {"H", "M", "F"}) {
    const std::string start = std::string("<!--XSTART") + c + "-->";
    run.blocks.push_back({start, start + "\nnew\n<!--XENDX-->\n"});
  }
  CountingCalls calls;
  {
    testsupport::CwdGuard back;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    mg::platform::EnvOverride use(calls);
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    mgraft::updateDirectory(run);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              tooltest::header(dir.path()) + "p1.html updated\np2.html updated\n");
  }
  mgraft::resetGlobals();
  const std::string fresh =
      "<!--XSTARTH-->\nnew\n<!--XENDX-->\n<!--XSTARTM-->\nnew\n<!--XENDX-->\n"
      "<!--XSTARTF-->\nnew\n<!--XENDX-->\n";
  for (const char* page : {"p1.html", "p2.html"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(dir.get(page), fresh);
    EXPECT_EQ(calls.opened[page], 1);
    EXPECT_EQ(calls.replaced[page], 1);
  }
}

TEST(PagePipeline, PrependGivesAFileTheSourceOnceWhateverLeadsToIt) {
  for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
    for (bool symbolic : {true, false}) {
      SCOPED_TRACE(std::string(jobs) + (symbolic ? ", symbolic link" : ", hard link"));
      TempDir dir;
      dir.put("s.txt", "HEAD\n");
      dir.put("b-page.html", "body\n");
      const std::string page = dir.at("b-page.html");
      const std::string link = dir.at("a-link.html");
      ASSERT_EQ(symbolic ? ::symlink("b-page.html", link.c_str()) : ::link(page.c_str(), link.c_str()), 0);
      const RunResult r = runTool(dir.path(), {jobs, "-i", "s.txt"});
      EXPECT_EQ(r.out, tooltest::kDefaultExtensions + "a-link.html modified\nb-page.html same file as a-link.html\n" +
                           "1 files updated...\n");
      EXPECT_EQ(dir.get("b-page.html"), "HEAD\nbody\n");
    }
  }
}
#endif

}  // namespace
