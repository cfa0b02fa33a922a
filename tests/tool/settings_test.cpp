// End-to-end tests of the settings file and of the source block as the pages
// receive it: each test builds a small tree, runs the built mgraft there and
// compares its output and the files' bytes.
#include <gtest/gtest.h>

#include <functional>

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

}  // namespace
