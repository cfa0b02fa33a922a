// One site, run the same on every platform: folder and page names outside ASCII, a folder
// and a page with a blank in the name, pages with CR LF and with LF line ends, a page whose
// last line has no line end. The output and every byte of every page are given here in full,
// so a build for another system (the Windows program under Wine) must match the Linux one
// exactly; only the way the system writes folder paths differs.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <vector>

#include "tool/tool_harness.hpp"

namespace {

using tooltest::header;
using tooltest::kDefaultExtensions;
using tooltest::RunResult;
using tooltest::TempDir;

const std::string kMenu = "<!--XSTARTX-->\r\n<nav>Men\xC3\xBC</nav>\r\n<!--XENDX-->\r\n";
const std::string kBlock = "<!--XSTARTX-->\r\n<nav>Men\xC3\xBC</nav>\r\n<!--XENDX-->\r\n";
const std::string kUnicodeFolder =
    "\xC3\x9Cn\xC3\xAF"
    "code";                                                                                                // Ünïcode
const std::string kUnicodePage = "\xD1\x81\xD1\x82\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB8\xD1\x86\xD0\xB0.html";  // страница

TEST(SiteBytes, NamesBlanksAndLineEndsComeOutTheSameEverywhere) {
  TempDir dir;
  if (!dir.ok()) GTEST_SKIP() << dir.skipReason();
  struct Page {
    std::string rel;
    std::string before;
    std::string after;
  };
  const std::vector<Page> pages = {
      {"index.html", "top\r\n<!--XSTARTX-->\r\nold\r\n<!--XENDX-->\r\nend\r\n", "top\r\n" + kBlock + "end\r\n"},
      {kUnicodeFolder + "/" + kUnicodePage, "a\n<!--XSTARTX-->\nold\n<!--XENDX-->\nz\n", "a\n" + kBlock + "z\n"},
      {"with blank/my page.html", "x\r\n<!--XSTARTX--><!--XENDX-->\r\ny", "x\r\n" + kBlock + "y"},
      {"with blank/plain.htm", "no markers\n", "no markers\n"},
  };
  ASSERT_TRUE(dir.put("menu.html", kMenu));
  for (const Page& page : pages) ASSERT_TRUE(dir.put(page.rel, page.before));

  const RunResult r = tooltest::runTool(dir.path(), {"-r", "menu.html"});
  ASSERT_EQ(r.launchFault, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Folders come in the order of their names' bytes: "with blank" before "Ünïcode".
  EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + "index.html updated\n" + header(dir.at("with blank")) +
                       "my page.html updated\n" + "Nothing to replace in plain.htm, skipped\n" +
                       header(dir.at(kUnicodeFolder)) + kUnicodePage + " updated\n" + "3 files updated...\n");
  for (const Page& page : pages) {
    SCOPED_TRACE(page.rel);
    EXPECT_EQ(dir.get(page.rel), page.after);
  }
  EXPECT_EQ(dir.get("menu.html"), kMenu);
  EXPECT_EQ(tooltest::namesIn(dir.path()),
            (std::vector<std::string>{"index.html", "menu.html", "with blank", kUnicodeFolder}));
}

// Windows hands a program its command line whole: mgraft splits it and expands the unquoted
// wildcards itself, into the sorted names that match; a quoted one, or one that matches
// nothing, stays as typed.
TEST(SiteBytes, TypedWildcardsExpandAsAShellWould) {
#ifndef _WIN32
  GTEST_SKIP() << "a POSIX shell expands the wildcards before mgraft starts";
#else
  TempDir dir;
  if (!dir.ok()) GTEST_SKIP() << dir.skipReason();
  const std::string page = "<!--XSTARTX-->\nold\n<!--XENDX-->\n";
  ASSERT_TRUE(dir.put("menu.html", "<!--XSTARTX-->\nnew\n<!--XENDX-->\n"));
  ASSERT_TRUE(dir.put("x1.html", page));
  ASSERT_TRUE(dir.put("x2.html", page));
  struct Case {
    const char* typed;
    std::vector<std::string> same;  // the arguments it must act as
  };
  const Case cases[] = {
      {"m*u.htm?", {"menu.html"}},           // one match
      {"x*.html", {"x1.html", "x2.html"}},   // two arguments, sorted
      {"\"m*u.html\"", {"m*u.html"}},        // quoted: no expansion
      {"nothing*.html", {"nothing*.html"}},  // no match: as typed
      {"\"with blank\" m?nu.html", {"with blank", "menu.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const RunResult typed = tooltest::runToolTyped(dir.path(), c.typed);
    ASSERT_EQ(typed.launchFault, "");
    // Back to the old pages, so both runs start from the same tree.
    ASSERT_TRUE(dir.put("x1.html", page));
    ASSERT_TRUE(dir.put("x2.html", page));
    const RunResult given = tooltest::runTool(dir.path(), c.same);
    ASSERT_TRUE(dir.put("x1.html", page));
    ASSERT_TRUE(dir.put("x2.html", page));
    EXPECT_EQ(typed.out, given.out);
    EXPECT_EQ(typed.err, given.err);
    EXPECT_EQ(typed.status, given.status);
  }
  // The first case did update: the expansion reached the run.
  const RunResult once = tooltest::runToolTyped(dir.path(), "m*u.htm?");
  EXPECT_NE(once.out.find("x1.html updated\n"), std::string::npos) << once.out;
#endif
}

// A page another program holds open without sharing it cannot be read or replaced: it is
// reported, left as it was, and the run goes on with the next page.
TEST(SiteBytes, PageOpenInAnotherProgramIsReportedAndSkipped) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no share modes: another program's open never keeps a page from being replaced";
#else
  TempDir dir;
  if (!dir.ok()) GTEST_SKIP() << dir.skipReason();
  const std::string old = "<!--XSTARTX-->\nold\n<!--XENDX-->\n";
  const std::string fresh = "<!--XSTARTX-->\nnew\n<!--XENDX-->\n";
  ASSERT_TRUE(dir.put("menu.html", fresh));
  ASSERT_TRUE(dir.put("a.html", old));
  ASSERT_TRUE(dir.put("held.html", old));
  ASSERT_TRUE(dir.put("z.html", old));
  const HANDLE held = ::CreateFileW(testsupport::detail::systemPath(dir.at("held.html")).c_str(), GENERIC_READ, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult r = tooltest::runTool(dir.path(), {"menu.html"});
  ::CloseHandle(held);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kDefaultExtensions + header(dir.path()) + "a.html updated\n" +
                       "held.html not updated (file is open in another program)\n" + "z.html updated\n" +
                       "2 files updated...\n");
  EXPECT_EQ(dir.get("held.html"), old);
  EXPECT_EQ(dir.get("a.html"), fresh);
  EXPECT_EQ(dir.get("z.html"), fresh);
  EXPECT_EQ(tooltest::namesIn(dir.path()), (std::vector<std::string>{"a.html", "held.html", "menu.html", "z.html"}));
#endif
}

}  // namespace
