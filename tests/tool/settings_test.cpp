// End-to-end tests of the settings file and of the source block as the pages
// receive it: each test builds a small tree, runs the built mgraft there and
// compares its output and the files' bytes.
#include <gtest/gtest.h>

#include <functional>

#include "tool/mgraft.hpp"
#include "tool/settings.hpp"
#include "tool/tool_harness.hpp"

using tooltest::header;
using tooltest::kDefaultExtensions;
using tooltest::markersMissing;
using tooltest::TempDir;

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kBlock = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n";
const std::string kOldPage = "<p>top</p>\n<!--XSTARTX-->\n<nav>old</nav>\n<!--XENDX-->\n<p>end</p>\n";
const std::string kNewPage = "<p>top</p>\n" + kBlock + "<p>end</p>\n";

std::string counted(int n) { return std::to_string(n) + " files updated...\n"; }

#ifdef _WIN32
// No alarm survives the start of a program on Windows: the run is the harness's, and a run
// that never ends is ended by the time limit of the test program itself.
tooltest::RunResult runGuarded(const std::string& dir, const std::vector<std::string>& args) {
  return tooltest::runTool(dir, args);
}
#else
// Runs mgraft as tooltest::runTool does, but under an alarm that survives the
// exec: a run that would wait for ever (on a FIFO, or reading a device without
// end) is killed, and its status of -1 fails the test instead of hanging it.
// The alarm is a guard far above any real run, not a measure of speed.
tooltest::RunResult runGuarded(const std::string& dir, const std::vector<std::string>& args) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
    if (::chdir(dir.c_str()) != 0) ::_exit(125);
    ::alarm(20);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(MGRAFT_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(MGRAFT_PATH, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]);
    ::close(err[0]);
    return {};
  }
  return tooltest::finishTool(pid, out[0], err[0]);
}
#endif

void expectCleanEnd(const tooltest::RunResult& r) {
  EXPECT_EQ(r.status, 0) << "-1: killed, the run did not end by itself";
  EXPECT_EQ(r.err, "");
}

// The markers in force show in the lines printed for a source without a block.
TEST(Settings, ByteOrderMarkIsSkipped) {
  struct Case {
    const char* name;
    std::string ini;
    std::string out;
  };
  const auto noBlock = [](const std::string& extensions, const std::string& start, const std::string& end) {
    return extensions + "First marker '" + start + "' not found...\n" + markersMissing("s.txt", start, end);
  };
  const Case cases[] = {
      {"first key applies", kBom + "start = [[a]]\nend = [[b]]\n", noBlock(kDefaultExtensions, "[[a]]X", "[[b]]")},
      {"first key applies, CR LF", kBom + "extensions = txt,htm\r\n",
       noBlock("Extensions: txt htm\n", "<!--XSTARTX-->", "<!--XENDX-->")},
      {"first key without line end", kBom + "end=[[e]]", noBlock(kDefaultExtensions, "<!--XSTARTX-->", "[[e]]")},
      // A file holding the mark alone was saved empty.
      {"mark alone", kBom,
       "graftcfg.ini file not loaded\n" + noBlock(kDefaultExtensions, "<!--XSTARTX-->", "<!--XENDX-->")},
      // The mark counts only at byte 0: elsewhere it is part of the line, and the key is unknown.
      {"mark on a later line", "start = [[a]]\n" + kBom + "end = [[b]]\n",
       noBlock(kDefaultExtensions, "[[a]]X", "<!--XENDX-->")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("s.txt", "plain line\n");
    dir.put("graftcfg.ini", c.ini);
    tooltest::RunResult r = runGuarded(dir.path(), {"s.txt"});
    EXPECT_EQ(r.out, c.out);
    expectCleanEnd(r);
  }
}

// A settings file must be a regular file: a FIFO would keep the run waiting
// for a writer, a device could feed it without end. A link is followed.
TEST(Settings, OnlyARegularFileIsRead) {
#ifdef _WIN32
  GTEST_SKIP() << "the settings files are FIFOs and links made with symlink(), which Windows does not have";
#else
  const std::string ignored = "graftcfg.ini is not a regular file, ignored\n";
  struct Case {
    const char* name;
    std::function<bool(const TempDir&)> make;  // false: cannot be made here
    std::string before;                        // what comes before the "Extensions:" line
    std::string extensions = kDefaultExtensions;
  };
  const Case cases[] = {
      {"FIFO", [](const TempDir& d) { return ::mkfifo(d.at("graftcfg.ini").c_str(), 0644) == 0; }, ignored},
      // All zero bytes: the line reader drops them, so a reader that does not stop spins without growing.
      {"link to a device without end",
       [](const TempDir& d) {
         return tooltest::exists("/dev/zero") && ::symlink("/dev/zero", d.at("graftcfg.ini").c_str()) == 0;
       },
       ignored},
      {"link to a FIFO",
       [](const TempDir& d) {
         return ::mkfifo(d.at("pipe").c_str(), 0644) == 0 && ::symlink("pipe", d.at("graftcfg.ini").c_str()) == 0;
       },
       ignored},
      {"link to a regular file",
       [](const TempDir& d) {
         d.put("real.ini", "extensions = html\n");
         return ::symlink("real.ini", d.at("graftcfg.ini").c_str()) == 0;
       },
       "", "Extensions: html\n"},
      {"link to nothing", [](const TempDir& d) { return ::symlink("gone.ini", d.at("graftcfg.ini").c_str()) == 0; },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("s.html", "<html>\n" + kBlock + "</html>\n");
    dir.put("t.html", kOldPage);
    if (!c.make(dir)) {
      ADD_FAILURE() << "could not make the settings file: " << std::strerror(errno);
      continue;
    }
    tooltest::RunResult r = runGuarded(dir.path(), {"s.html"});
    EXPECT_EQ(r.out, c.before + c.extensions + header(dir.path()) + "t.html updated\n" + counted(1));
    expectCleanEnd(r);
    EXPECT_EQ(dir.get("t.html"), kNewPage);
  }
#endif
}

// Two runs over the same page give the same page: a source whose end-marker
// line has no line end must not take the page's next line onto it (each run
// would then replace one line more), and a source's byte-order mark must not
// land inside the page.
TEST(SourceBlock, PageStaysWholeOverTwoRuns) {
  struct Case {
    const char* name;
    std::string source;
    std::string page;
    std::string expected;  // the page after either run
  };
  const std::string open = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->";
  const Case cases[] = {
      {"source without final line feed", "<html>\n" + open, kOldPage, kNewPage},
      {"source without final line feed, CR LF page", open, "top\r\n<!--XSTARTX-->\r\nold\r\n<!--XENDX-->\r\nend\r\n",
       "top\r\n" + open + "\r\nend\r\n"},
      {"source without final line feed, block at the page's end", open, "top\n<!--XSTARTX-->\n<!--XENDX-->",
       "top\n" + open},
      {"source with a mark, page without", kBom + kBlock + "</html>\n", kOldPage, kNewPage},
      {"source with a mark, page with one before its block", kBom + kBlock, kBom + kOldPage, kBom + kNewPage},
      {"page with a mark on its start-marker line", kBlock, kBom + "<!--XSTARTX-->\n<!--XENDX-->\nend\n",
       kBom + kBlock + "end\n"},
      {"source and page with a mark on the start-marker line", kBom + open, kBom + "<!--XSTARTX-->\r\n<!--XENDX-->\r\n",
       kBom + open + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("s.html", c.source);
    dir.put("t.html", c.page);
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      tooltest::RunResult r = runGuarded(dir.path(), {"s.html"});
      EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + "t.html updated\n" + counted(1));
      expectCleanEnd(r);
      EXPECT_EQ(dir.get("t.html"), c.expected);
    }
    EXPECT_EQ(dir.get("s.html"), c.source);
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

// The keys of options give what the command line does not; the command line
// wins; a value a key does not take is said and changes nothing; unknown keys
// and lines are said only under --strict.
TEST(Settings, OptionKeys) {
  using Files = std::vector<std::pair<std::string, std::string>>;
  const std::string crlfOld = "top\r\n<!--XSTARTX-->\r\nold\r\n<!--XENDX-->\r\n";
  const std::string crlfNew = "top\r\n<!--XSTARTX-->\r\n<nav>new</nav>\r\n<!--XENDX-->\r\n";
  const std::string indented = "  <!--XSTARTX-->\n  old\n  <!--XENDX-->\n";
  struct Case {
    const char* name;
    std::string ini;
    std::vector<std::string> args;  // before the source
    Files pages;                    // besides s.html
    std::string before;             // the settings file's lines, before "Extensions:"
    std::string lines;              // after it; "[folder]" for a header
    int status;
    Files after;  // the pages that change, as they are then
  };
  const Case cases[] = {
      {"recursive = yes",
       "recursive = yes\n",
       {},
       {{"a.html", kOldPage}, {"sub/b.html", kOldPage}},
       "",
       "[]a.html updated\n[sub]b.html updated\n" + counted(2),
       0,
       {{"a.html", kNewPage}, {"sub/b.html", kNewPage}}},
      {"recursive = no, -r given",
       "recursive = no\n",
       {"-r"},
       {{"sub/b.html", kOldPage}},
       "",
       "[][sub]b.html updated\n" + counted(1),
       0,
       {{"sub/b.html", kNewPage}}},
      {"recursive = no", "recursive = no\n", {}, {{"sub/b.html", kOldPage}}, "", "[]" + counted(0), 0, {}},
      {"exclude-vcs = yes",
       "recursive = yes\nexclude-vcs = yes\n",
       {},
       {{".git/b.html", kOldPage}, {"CVS/c.html", kOldPage}},
       "",
       "[]" + counted(0),
       0,
       {}},
      {"exclude-vcs = no",
       "exclude-vcs=no\n",
       {"-r"},
       {{".git/b.html", kOldPage}},
       "",
       "[][.git]b.html updated\n" + counted(1),
       0,
       {{".git/b.html", kNewPage}}},
      {"changed-only = yes",
       "changed-only = yes\n",
       {},
       {{"a.html", kNewPage}},
       "",
       "[]a.html current\n" + counted(0),
       0,
       {}},
      {"match-eol = yes",
       "match-eol = yes\n",
       {},
       {{"a.html", crlfOld}},
       "",
       "[]a.html updated\n" + counted(1),
       0,
       {{"a.html", crlfNew}}},
      {"indent = yes",
       "indent = yes\n",
       {},
       {{"a.html", indented}},
       "",
       "[]a.html updated\n" + counted(1),
       0,
       {{"a.html", "  <!--XSTARTX-->\n  <nav>new</nav>\n  <!--XENDX-->\n"}}},
      {"jobs",
       "jobs = 3\n",
       {},
       {{"a.html", kOldPage}},
       "",
       "[]a.html updated\n" + counted(1),
       0,
       {{"a.html", kNewPage}}},
      {"--jobs wins over jobs",
       "jobs = 0\n",
       {"--jobs=2"},
       {{"a.html", kOldPage}},
       "graftcfg.ini line 1 ignored (jobs takes a whole number from 1)\n",
       "[]a.html updated\n" + counted(1),
       0,
       {{"a.html", kNewPage}}},
      {"a bad yes or no",
       "# a comment\nrecursive = maybe\n",
       {},
       {{"sub/b.html", kOldPage}},
       "graftcfg.ini line 2 ignored (recursive takes yes or no)\n",
       "[]" + counted(0),
       0,
       {}},
      {"a bad value fails --strict",
       "indent = Yes\n",
       {"--strict"},
       {{"a.html", kOldPage}},
       "graftcfg.ini line 1 ignored (indent takes yes or no)\n",
       "[]a.html updated\n" + counted(1),
       2,
       {{"a.html", kNewPage}}},
      {"a bad value fails --check",
       "jobs = many\n",
       {"--check"},
       {{"a.html", kNewPage}},
       "graftcfg.ini line 1 ignored (jobs takes a whole number from 1)\n",
       "[]0 files out of date...\n",
       1,
       {}},
      {"unknown lines are ignored",
       "Start = [[x]]\njust words\nrecursive = yes\n",
       {},
       {{"sub/b.html", kOldPage}},
       "",
       "[][sub]b.html updated\n" + counted(1),
       0,
       {{"sub/b.html", kNewPage}}},
      {"unknown lines fail --strict",
       "Start = [[x]]\n\njust words\n=\n",
       {"--strict"},
       {{"a.html", kOldPage}},
       "graftcfg.ini line 1 ignored (unknown key 'Start')\ngraftcfg.ini line 3 ignored (not a key = value line)\n"
       "graftcfg.ini line 4 ignored (unknown key '')\n",
       "[]a.html updated\n" + counted(1),
       2,
       {{"a.html", kNewPage}}},
      {"known keys pass --strict",
       "# c\nstart=<!--XSTARTX-->\nend=<!--XENDX-->\nextension=html\nextensions=html\nexclude=x\n",
       {"--strict"},
       {{"a.html", kOldPage}},
       "",
       "[]a.html updated\n" + counted(1),
       0,
       {{"a.html", kNewPage}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.put("s.html", "<html>\n" + kBlock + "</html>\n");
    dir.put("graftcfg.ini", c.ini);
    for (const auto& [rel, bytes] : c.pages) dir.put(rel, bytes);
    std::vector<std::string> args = c.args;
    args.push_back("s.html");
    tooltest::RunResult r = runGuarded(dir.path(), args);
    const std::string extensions =
        c.ini.find("extension") != std::string::npos ? "Extensions: html\n" : kDefaultExtensions;
    EXPECT_EQ(r.out, c.before + extensions + withHeaders(dir, c.lines));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    for (const auto& [rel, bytes] : c.pages) {
      std::string expected = bytes;
      for (const auto& [changed, now] : c.after)
        if (changed == rel) expected = now;
      EXPECT_EQ(dir.get(rel), expected) << rel;
    }
  }
}

// --jobs on the command line wins over the key; without it the key counts.
TEST(Settings, JobsKeyYieldsToTheCommandLine) {
  for (int given : {0, 2}) {
    SCOPED_TRACE(given);
    TempDir dir;
    dir.put("graftcfg.ini", "jobs = 3\n");
    testsupport::CwdGuard back;
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    mgraft::resetGlobals();
    mgraft::options.jobs = given;
    mgraft::loadSettings(mg::Text("graftcfg.ini"));
    EXPECT_EQ(mgraft::options.jobs, given == 0 ? 3 : given);
    mgraft::resetGlobals();
  }
}

}  // namespace
