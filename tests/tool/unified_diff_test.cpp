// The diffs are checked twice: their text for a few small cases, and for a
// table of cases by applying them with `patch -p1` and `git apply` to a copy
// of the old file and comparing the result with the new content byte by byte.
#include "tool/unified_diff.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool/tool_harness.hpp"

namespace {

using tooltest::TempDir;

// The lines of `content`, each keeping its line feed.
std::vector<std::string_view> linesOf(const std::string& content) {
  // The views point into `content` and nothing is copied, so the string must outlive the result.
  std::vector<std::string_view> lines;
  std::string_view rest = content;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    // The line feed counts as part of its line, and whatever follows the last one is a line
    // without it. "a\nb" gives "a\n" and "b", while "a\nb\n" gives "a\n" and "b\n" with no empty
    // line after them. Empty content gives no lines. That difference is how a missing final line
    // feed reaches the diff.
    std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
    lines.push_back(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  return lines;
}

// Both strings outlive the call that views them, and the diff comes back as a string of its own,
// so a caller may pass temporaries.
std::string diffOf(const std::string& path, const std::string& before, const std::string& after, int context = 3) {
  return mgraft::unifiedDiff(path, linesOf(before), linesOf(after), context);
}

#ifndef _WIN32
// Runs a shell command; gives its exit status and leaves its output in `output`.
int run(const std::string& command, std::string& output) {
  output.clear();
  // The added redirection binds to the last command of a chain. In `have` it follows `>/dev/null`,
  // so both streams are dropped there; in `expectApplies` it brings the tool's error messages into
  // `output`.
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  // The pipe is read to its end before this wait; a command with more output than the pipe holds
  // could otherwise not finish.
  int status = ::pclose(pipe);
  // An exit status lies between 0 and 255, so -1 stands apart from all of them. It covers a
  // command ended by a signal, as well as the pipe that could not be opened above.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have(const char* tool) {
  std::string out;
  return run(std::string("command -v ") + tool + " >/dev/null", out) == 0;
}

// `git apply` run in a folder that is no work tree, with no configuration of
// the user's that could make it stricter (apply.whitespace=error).
const char kGitApply[] =
    "GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null GIT_CEILING_DIRECTORIES=\"$(dirname \"$PWD\")\" git apply";

// What a user types in the start folder; --batch only keeps patch from asking
// on a terminal.
const char kPatch[] = "patch -p1 --batch";
#endif

// Equal content must give no text at all, not even the two header lines, whether it is empty or
// lacks its final line feed.
TEST(UnifiedDiff, EqualContentGivesNothing) {
  EXPECT_EQ(diffOf("p.html", "", ""), "");
  EXPECT_EQ(diffOf("p.html", "a\nb\n", "a\nb\n"), "");
  EXPECT_EQ(diffOf("p.html", "a\nb", "a\nb"), "");
}

TEST(UnifiedDiff, Text) {
  struct Case {
    const char* name;
    std::string path, before, after;
    int context;
    std::string diff;
  };
  const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  const Case cases[] = {
      {"middle line with three lines around", "p.html", ten, "1\n2\n3\n4\n5\nfive\n6\n7\n8\n9\n10\n", 3,
       "--- a/p.html\n+++ b/p.html\n@@ -3,6 +3,7 @@\n 3\n 4\n 5\n+five\n 6\n 7\n 8\n"},
      {"first line, context cut at the start", "p.html", ten, "one\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", 3,
       "--- a/p.html\n+++ b/p.html\n@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n"},
      {"last line, context cut at the end", "p.html", ten, "1\n2\n3\n4\n5\n6\n7\n8\n9\nten\n", 3,
       "--- a/p.html\n+++ b/p.html\n@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+ten\n"},
      {"count of one is left out", "p.html", "a\n", "b\n", 3, "--- a/p.html\n+++ b/p.html\n@@ -1 +1 @@\n-a\n+b\n"},
      {"insertion without context names the line before", "p.html", "a\nb\n", "a\nx\nb\n", 0,
       "--- a/p.html\n+++ b/p.html\n@@ -1,0 +2 @@\n+x\n"},
      {"deletion without context", "p.html", "a\nx\ny\nb\n", "a\nb\n", 0,
       "--- a/p.html\n+++ b/p.html\n@@ -2,2 +1,0 @@\n-x\n-y\n"},
      {"empty old", "p.html", "", "a\nb\n", 3, "--- a/p.html\n+++ b/p.html\n@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"empty new", "p.html", "a\nb\n", "", 3, "--- a/p.html\n+++ b/p.html\n@@ -1,2 +0,0 @@\n-a\n-b\n"},
      {"new side lacks the final line feed", "p.html", "a\nb\n", "a\nb", 3,
       "--- a/p.html\n+++ b/p.html\n@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
      {"both lack it, change above", "p.html", "a\nb", "A\nb", 3,
       "--- a/p.html\n+++ b/p.html\n@@ -1,2 +1,2 @@\n-a\n+A\n b\n\\ No newline at end of file\n"},
      {"CR LF kept", "p.html", "a\r\nb\r\n", "a\r\nB\r\n", 3,
       "--- a/p.html\n+++ b/p.html\n@@ -1,2 +1,2 @@\n a\r\n-b\r\n+B\r\n"},
      {"equal lines between two changes are shown removed and added", "p.html", "a\nb\nc\n", "A\nb\nC\n", 3,
       "--- a/p.html\n+++ b/p.html\n@@ -1,3 +1,3 @@\n-a\n-b\n-c\n+A\n+b\n+C\n"},
      {"negative context counts as none", "p.html", "a\nb\nc\n", "a\nB\nc\n", -5,
       "--- a/p.html\n+++ b/p.html\n@@ -2 +2 @@\n-b\n+B\n"},
      {"folder in the path", "sub/dir/p.html", "a\n", "b\n", 3,
       "--- a/sub/dir/p.html\n+++ b/sub/dir/p.html\n@@ -1 +1 @@\n-a\n+b\n"},
      {"blank in the name: a tab ends it", "my page.html", "a\n", "b\n", 3,
       "--- a/my page.html\t\n+++ b/my page.html\t\n@@ -1 +1 @@\n-a\n+b\n"},
      {"tab in the name: quoted", "my\tpage.html", "a\n", "b\n", 3,
       "--- \"a/my\\tpage.html\"\n+++ \"b/my\\tpage.html\"\n@@ -1 +1 @@\n-a\n+b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(diffOf(c.path, c.before, c.after, c.context), c.diff);
  }
}

TEST(DiffHeaderName, QuotesWhatTheToolsCannotReadBare) {
  struct Case {
    std::string path, name;
  };
  // A blank alone brings no quotes; the tab that ends such a name in a diff is not part of this
  // result. Control characters without a short escape, and bytes above 0x7e, become three octal
  // digits: 0xc3 is 3*64 + 0*8 + 3, hence \303.
  const Case cases[] = {
      {"p.html", "a/p.html"},
      {"my page.html", "a/my page.html"},
      {"q\"uote.html", "\"a/q\\\"uote.html\""},
      {"back\\slash.html", "\"a/back\\\\slash.html\""},
      {"t\tab\nnl\rcr\a\b\v\f.html", "\"a/t\\tab\\nnl\\rcr\\a\\b\\v\\f.html\""},
      {"\x01\x1f\x7f.html", "\"a/\\001\\037\\177.html\""},
      {"\xc3\xbcml.html", "\"a/\\303\\274ml.html\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(mgraft::diffHeaderName("a/", c.path), c.name);
  }
}

TEST(LineViews, ViewTheTextsOfAnArray) {
  mg::Array lines;
  lines.pushText("a\r\n");
  // An empty text must give an empty view and keep its place, not be dropped.
  lines.pushText("");
  lines.pushText("last");
  const std::vector<std::string_view> views = mgraft::lineViews(lines);
  EXPECT_EQ(views, (std::vector<std::string_view>{"a\r\n", "", "last"}));
  // This compares addresses, not characters: the view must look at the array's own text instead of
  // a copy, so it is good only while that text lives.
  EXPECT_EQ(views[0].data(), lines.valueAt(0).textPointer()->chars());
}

#ifndef _WIN32
// Applies the diff of `before` and `after` for `path` with the given tool to a
// copy of the old file and expects the new content.
void expectApplies(const char* tool, const std::string& path, const std::string& before, const std::string& after,
                   int context = 3) {
  TempDir dir;
  // A failed assertion leaves this function only; the loops that call it go on with their next
  // case.
  ASSERT_FALSE(dir.path().empty());
  dir.put("tree/" + path, before);
  // The diff lies beside `tree`, not in it, so that the page is the only name the last check may
  // find there.
  dir.put("change.diff", diffOf(path, before, after, context));
  std::string output;
  // The page's name is not on the command line. The tool learns it from the diff's header alone,
  // after taking off the leading `a/` or `b/`, so a wrongly quoted name shows up as a failure
  // here.
  const int status = run("cd " + dir.at("tree") + " && " + tool + " < ../change.diff", output);
  EXPECT_EQ(status, 0) << output;
  // Applied where it was meant to go, not by a loose match.
  EXPECT_EQ(output.find("fuzz"), std::string::npos) << output;
  // patch still exits with 0 when it finds a hunk at another line than the header says, and only
  // its message tells.
  EXPECT_EQ(output.find("offset"), std::string::npos) << output;
  // This matters when the new content is empty: the page must remain as an empty file.
  EXPECT_TRUE(tooltest::exists(dir.at("tree/" + path))) << "the tool removed the file";
  EXPECT_EQ(dir.get("tree/" + path), after);
  // For `sub/dir/page.html` this is `sub/dir`; a name without a slash gives the empty string,
  // which means `tree` itself.
  const std::string folder = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/'));
  EXPECT_EQ(tooltest::namesIn(dir.at("tree/" + folder)).size(), 1u) << "left a backup or reject file";
}

struct ApplyCase {
  const char* name;
  std::string before, after;
};

// `applyCases` cuts this text by length: 7 bytes for the first line and 8 for the last, line feeds
// included. A change to either line must be carried over to those numbers.
const std::string kPage =
    "<html>\n<head>\n<title>t</title>\n</head>\n<body>\n<!--XSTARTX-->\n<nav>old</nav>\n<!--XENDX-->\n"
    "<p>one</p>\n<p>two</p>\n<p>three</p>\n<p>four</p>\n</body>\n</html>\n";

std::vector<ApplyCase> applyCases() {
  const std::string crlfPage = "<p>a</p>\r\n<!--XSTARTX-->\r\n<nav>old</nav>\r\n<!--XENDX-->\r\n<p>b</p>\r\n";
  // Some rows aim at how a tool reads the diff. The old line `-- a/x` is shown removed as `---
  // a/x`, just like a file header, so only right counts in the hunk header keep it inside the
  // hunk. A lone CR ends no line; it is content of the line it stands in.
  return {
      {"block in the middle", kPage,
       "<html>\n<head>\n<title>t</title>\n</head>\n<body>\n<!--XSTARTX-->\n<nav>new</nav>\n<nav>more</nav>\n"
       "<!--XENDX-->\n<p>one</p>\n<p>two</p>\n<p>three</p>\n<p>four</p>\n</body>\n</html>\n"},
      {"first line", kPage, "<!DOCTYPE html>\n" + kPage.substr(kPage.find('\n') + 1)},
      {"last line", kPage, kPage.substr(0, kPage.size() - 8) + "</HTML>\n"},
      {"head put in front", kPage, "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n" + kPage},
      {"line appended", kPage, kPage + "<!-- end -->\n"},
      {"lines removed", kPage, "<html>\n" + kPage.substr(kPage.find("<body>"))},
      {"old lacks the final line feed", "a\nb\nc", "a\nb\nc\n"},
      {"new lacks the final line feed", "a\nb\nc\n", "a\nb\nc"},
      {"both lack it, last line changed", "a\nb\nc", "a\nb\nC"},
      {"both lack it, change far above", "1\n2\n3\n4\n5\n6\n7\n8\nlast", "one\n2\n3\n4\n5\n6\n7\n8\nlast"},
      {"both lack it, change just above", "1\n2\n3\nlast", "1\n2\nthree\nlast"},
      {"CR LF page, CR LF block", crlfPage,
       "<p>a</p>\r\n<!--XSTARTX-->\r\n<nav>new</nav>\r\n<!--XENDX-->\r\n<p>b</p>\r\n"},
      {"CR LF page, LF block", crlfPage, "<p>a</p>\r\n<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n<p>b</p>\r\n"},
      {"CR LF page without the final line feed", "a\r\nb\r\nc\r", "a\r\nB\r\nc\r"},
      {"last line ends in a lone CR", "a\nb\r", "a\nb\r\n"},
      {"empty old", "", "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n"},
      {"empty new", "a\nb\n", ""},
      {"everything different", "a\nb\nc\n", "x\ny\n"},
      {"two changes apart", kPage, "<HTML>\n" + kPage.substr(7, kPage.size() - 7 - 8) + "</HTML>\n"},
      {"lines that look like diff syntax", "-- a/x\n++ b/x\n@@ -1 +1 @@\n\\ x\n plain\n",
       "--- a/x\n+++ b/x\n@ -1 +1 @\n\\ No newline at end of file\n plain\n"},
      {"blank lines", "\n\n\n\na\n\n\n\n", "\n\n\n\nb\n\n\n\n"},
  };
}

void applyTable(const char* tool) {
  for (const ApplyCase& c : applyCases()) {
    SCOPED_TRACE(c.name);
    // The name stays plain here, so a failure points to the content. `applyNames` does the
    // reverse, with one fixed change under many names.
    expectApplies(tool, "page.html", c.before, c.after);
  }
}

void applyNames(const char* tool) {
  const char* paths[] = {
      "sub/dir/page.html",
      "my page.html",
      "two  blanks.html",
      "trailing .html",
      "dir with blank/p.html",
      "tab\there.html",
      "q\"uote.html",
      "back\\slash.html",
      "\xc3\xbcml.html",
      "new\nline.html",
      "-dash.html",
      ("a\x01"  // the hex escape ends here
       "ctl.html"),
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    expectApplies(tool, path, kPage, "<!DOCTYPE html>\n" + kPage);
  }
}

TEST(UnifiedDiffApplies, WithPatch) {
  // The skip leaves the test at once, so a machine without the tool reports it as skipped instead
  // of failed.
  if (!have("patch")) GTEST_SKIP() << "patch(1) is not installed";
  applyTable(kPatch);
}

TEST(UnifiedDiffApplies, WithGitApply) {
  if (!have("git")) GTEST_SKIP() << "git is not installed";
  applyTable(kGitApply);
}

TEST(UnifiedDiffApplies, NamesWithPatch) {
  if (!have("patch")) GTEST_SKIP() << "patch(1) is not installed";
  applyNames(kPatch);
}

TEST(UnifiedDiffApplies, NamesWithGitApply) {
  if (!have("git")) GTEST_SKIP() << "git is not installed";
  applyNames(kGitApply);
}

// With no lines around a change, the line numbers in the hunk header are all that places an
// insertion, so this run checks them more strictly than the ones with context.
TEST(UnifiedDiffApplies, WithoutContext) {
  for (const char* tool : {kPatch, kGitApply}) {
    SCOPED_TRACE(tool);
    // The comparison is of pointers, which works because the loop takes its values from these same
    // two arrays. A missing tool is passed over with `continue`, since a skip would end the test
    // before the other tool had its turn.
    if (!have(tool == kPatch ? "patch" : "git")) continue;
    // git needs to be told that a hunk without context need not sit at either end.
    const std::string command = tool == kPatch ? std::string(tool) : std::string(tool) + " --unidiff-zero";
    for (const ApplyCase& c : applyCases()) {
      SCOPED_TRACE(c.name);
      expectApplies(command.c_str(), "page.html", c.before, c.after, 0);
    }
  }
}

#else
TEST(UnifiedDiffApplies, WithPatchAndGitApply) {
  GTEST_SKIP() << "the diffs are applied by patch(1) and git apply through a POSIX shell, with names Windows refuses";
}
#endif

}  // namespace
