// A command line that cannot run, end to end: standard output keeps the usage
// text, standard error names the fault, and a check or a strict run fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/tool_harness.hpp"

using tooltest::kUsage;
using tooltest::RunResult;
using tooltest::runTool;
using tooltest::TempDir;
using tooltest::usageError;

namespace {

const std::string kOld = "<p>top</p>\n<!--XSTARTX-->\n<nav>old</nav>\n<!--XENDX-->\n";

TEST(UsageStops, NameTheFaultAndFailAChecksRun) {
  struct Case {
    std::vector<std::string> args;
    const char* why;
    int status;
    bool usageOnStdout = true;  // under --diff standard output carries diffs only
  };
  const Case cases[] = {
      // The rows of a CI job or a hook that must not pass green.
      {{"--check", "--chek", "-r", "menu.html"}, "unrecognized option '--chek'", 2},
      {{"--check"}, "no source file given", 2},
      {{"--strict", "a.html", "b.html"}, "a second source 'b.html'", 2},
      {{"--check", "--jobs=0", "menu.html"}, "--jobs needs a whole number from 1", 2},
      {{"--check", "-R", "menu.html"}, "unrecognized option '-R'", 2},
      // --check or --strict anywhere, even where the line stops before it.
      {{"--bogus", "menu.html", "--strict"}, "unrecognized option '--bogus'", 2},
      {{"--check=yes", "menu.html"}, "option '--check' doesn't allow an argument", 2},
      {{"--check", "-r", "-r", "-r", "menu.html"}, "extra argument 'menu.html'", 2},
      {{"--check", "--null", "menu.html"}, "--null needs --files-from", 2},
      {{"--check", "--files-from", "menu.html"}, "no source file given", 2},
      {{"--check", "--", "menu.html"}, "no source file given", 2},
      // Without them (or --diff) the status stays 0.
      {{"--chek", "-r", "menu.html"}, "unrecognized option '--chek'", 0},
      {{"--jobs=0", "menu.html"}, "--jobs needs a whole number from 1", 0},
      {{"-R", "menu.html"}, "unrecognized option '-R'", 0},
      {{"a.html", "b.html"}, "a second source 'b.html'", 0},
      {{"--null", "menu.html"}, "--null needs --files-from", 0},
      {{"--files-from="}, "--files-from needs a file name", 0},
      // --diff: the usage text on standard error and status 2, so a pipe into
      // patch sees nothing to apply and fails visibly.
      {{"--diff", "-x", "menu.html"}, "unrecognized option '-x'", 2, false},
      {{"--diff", "--check", "-x", "menu.html"}, "unrecognized option '-x'", 2, false},
      // Piped into patch, the usage text must not read as a patch.
      {{"--diff", "-r", "-i", "#1", "menu.html"}, "extra argument 'menu.html'", 2, false},
      {{"--diff"}, "no source file given", 2, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    TempDir dir;
    dir.put("menu.html", "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n");
    dir.put("a.html", kOld);
    const RunResult r = runTool(dir.path(), c.args);
    EXPECT_EQ(r.out, c.usageOnStdout ? kUsage : "");
    EXPECT_EQ(r.err, (c.usageOnStdout ? "" : kUsage) + usageError(c.why));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(dir.get("a.html"), kOld);
  }
}

// --help lists the options after the usage text; it needs no source.
TEST(UsageStops, HelpNeedsNothingElse) {
  TempDir dir;
  const RunResult r = runTool(dir.path(), {"--check", "--help"});
  EXPECT_EQ(r.out.rfind(kUsage, 0), 0u);
  EXPECT_NE(r.out.find("\n   --files-from=FILE  "), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
