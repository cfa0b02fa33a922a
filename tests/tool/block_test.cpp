// The source block put into one page's lines, in process: grafting in place of
// the page's block, prepending in front of the page, and loading the block from
// the source file. Pages and blocks are written as whole files and split into
// lines as the line reader does (each line keeps its line feed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "tool/mgraft.hpp"
#include "tool/page_edit.hpp"
#include "tool/source_block.hpp"
#include "tool/tool_harness.hpp"

namespace {

const std::string kBom = "\xEF\xBB\xBF";

mg::Array linesOf(const std::string& bytes) {
  mg::Array lines;
  std::string::size_type at = 0;
  while (at < bytes.size()) {
    std::string::size_type feed = bytes.find('\n', at);
    std::string::size_type end = feed == std::string::npos ? bytes.size() : feed + 1;
    lines.push(mg::Dyn(mg::Text(bytes.data() + at, static_cast<std::int32_t>(end - at))));
    at = end;
  }
  return lines;
}

std::string bytesOf(const mg::Array& lines) {
  std::string all;
  for (std::int32_t i = 0; i < lines.size(); ++i) {
    mg::Text line = lines.valueAt(i).toText();
    all.append(line.chars(), static_cast<std::size_t>(line.length()));
  }
  return all;
}

// What planPage() made of a page.
enum class Graft { replaced, noBlock, sharedLine };

const char* graftName(Graft g) {
  switch (g) {
    case Graft::replaced:
      return "replaced";
    case Graft::noBlock:
      return "noBlock";
    case Graft::sharedLine:
      return "sharedLine";
  }
  return "?";
}

// The page's bytes after planPage() for the run the globals describe; left as
// they are unless the page is replaced.
Graft graft(std::string& page) {
  const mgraft::PageRun run = mgraft::PageRun::fromGlobals();
  mgraft::PageEdit edit;
  switch (mgraft::planPage(run, page, edit)) {
    case mgraft::Plan::noBlock:
      return Graft::noBlock;
    case mgraft::Plan::sharedLine:
    case mgraft::Plan::overlap:  // a run of one block has none
      return Graft::sharedLine;
    case mgraft::Plan::edit:
      break;
  }
  page = edit.applied(page);
  return Graft::replaced;
}

class BlockTest : public testing::Test {
 protected:
  void SetUp() override {
    mgraft::resetGlobals();
    // Pages are searched silently, as in a run.
    mgraft::verbose = false;
  }
  void TearDown() override { mgraft::resetGlobals(); }
};

TEST_F(BlockTest, GraftInPlaceOfThePageBlock) {
  struct Case {
    const char* name;
    std::string block;  // sourceBlock, as file bytes
    std::string page;
    Graft result;
    std::string expected;  // the page afterwards
    const char* start = "<!--XSTARTX-->";
    const char* end = "<!--XENDX-->";
    // What a second run over the written page gives; a block of one line with
    // content makes a shared line, which later runs leave alone.
    Graft again = Graft::replaced;
  };
  const std::string block = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\n";
  const std::string open = "<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->";  // no final line feed
  const std::string oldLf = "top\n<!--XSTARTX-->\nold\n<!--XENDX-->\n";
  const std::string oldCrLf = "top\r\n<!--XSTARTX-->\r\nold\r\n<!--XENDX-->\r\n";
  const Case cases[] = {
      {"plain block", block, oldLf + "end\n", Graft::replaced, "top\n" + block + "end\n"},
      {"bytes around the block kept", block, "  top \r\n<p><!--XSTARTX-->x\r\n<!--XENDX--></p>\r\nend", Graft::replaced,
       "  top \r\n" + block + "end"},
      // A block without a final line feed must not take the page's next line onto its end line.
      {"open block, more page after, LF", open, oldLf + "end\n", Graft::replaced, "top\n" + block + "end\n"},
      {"open block, more page after, CR LF", open, oldCrLf + "end\r\n", Graft::replaced,
       "top\r\n<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\r\nend\r\n"},
      {"open block ending in CR only gets the LF", open + "\r", oldLf + "end\n", Graft::replaced,
       "top\n" + open + "\r\nend\n"},
      {"open block at page end, end line with LF", open, oldLf, Graft::replaced, "top\n" + block},
      {"open block at page end, end line with CR LF", open, oldCrLf, Graft::replaced, "top\r\n" + open + "\r\n"},
      {"open block at page end, end line without line end", open, "top\n<!--XSTARTX-->\n<!--XENDX-->", Graft::replaced,
       "top\n" + open},
      {"open block of one line", "<p><!--XSTARTX-->m<!--XENDX--></p>", oldLf + "end\n", Graft::replaced,
       "top\n<p><!--XSTARTX-->m<!--XENDX--></p>\nend\n", "<!--XSTARTX-->", "<!--XENDX-->", Graft::sharedLine},
      // A byte-order mark stands at byte 0 of a page or nowhere.
      {"page mark kept when the block starts at line 0", block, kBom + "<!--XSTARTX-->\nold\n<!--XENDX-->\nend\n",
       Graft::replaced, kBom + block + "end\n"},
      {"page mark before a later block left alone", block, kBom + oldLf, Graft::replaced, kBom + "top\n" + block},
      {"block mark dropped in a page without one", kBom + block, oldLf + "end\n", Graft::replaced,
       "top\n" + block + "end\n"},
      {"block mark dropped at line 0 of a page without one", kBom + block, "<!--XSTARTX-->\n<!--XENDX-->\n",
       Graft::replaced, block},
      {"block and page mark give one mark", kBom + block, kBom + "<!--XSTARTX-->\n<!--XENDX-->\n", Graft::replaced,
       kBom + block},
      {"page mark and open block at page end", open, kBom + "<!--XSTARTX-->\n<!--XENDX-->", Graft::replaced,
       kBom + open},
      // Both markers on one line: a placeholder to fill, or a page squeezed onto one line.
      {"placeholder line", block, "a\n  <!--XSTARTX--><!--XENDX-->\nb\n", Graft::replaced, "a\n" + block + "b\n"},
      {"placeholder with blanks, tab and CR LF", open, "a\r\n\t<!--XSTARTX--> <!--XENDX--> \r\nb\r\n", Graft::replaced,
       "a\r\n" + open + "\r\nb\r\n"},
      {"placeholder after a page mark", block, kBom + "<!--XSTARTX--><!--XENDX-->\n", Graft::replaced, kBom + block},
      {"placeholder as the whole page, no line end", block, "<!--XSTARTX--><!--XENDX-->", Graft::replaced, block},
      {"minified page", block, "<html><body><!--XSTARTX--><nav>old</nav><!--XENDX--></body></html>", Graft::sharedLine,
       "<html><body><!--XSTARTX--><nav>old</nav><!--XENDX--></body></html>"},
      // What stands between the markers is an earlier one-line block: it is replaced again.
      {"content between markers on one line", block, "a\n<!--XSTARTX-->old<!--XENDX-->\nb\n", Graft::replaced,
       "a\n<!--XSTARTX-->\n<nav>new</nav>\n<!--XENDX-->\nb\n"},
      {"content after the markers on one line", block, "<!--XSTARTX--><!--XENDX--></p>\n", Graft::sharedLine,
       "<!--XSTARTX--><!--XENDX--></p>\n"},
      {"marker lines on their own lines are replaced whole", block, "<p><!--XSTARTX-->\nold\n<!--XENDX--></p>\n",
       Graft::replaced, block},
      // An end marker that is part of the start marker is held by every start line.
      {"end inside start: start line alone", "<!--XSTARTX-->\n", "<!--XSTARTX-->\nrest\n", Graft::replaced,
       "<!--XSTARTX-->\nrest\n", "<!--XSTARTX-->", "START"},
      {"end inside start: start line with content", "<!--XSTARTX-->\n", "<p><!--XSTARTX--></p>\nrest\n",
       Graft::sharedLine, "<p><!--XSTARTX--></p>\nrest\n", "<!--XSTARTX-->", "START"},
      {"end inside start: a second end marker on the line", "<!--XSTARTX-->\n", "<!--XSTARTX--> START\nrest\n",
       Graft::replaced, "<!--XSTARTX-->\nrest\n", "<!--XSTARTX-->", "START"},
      {"end inside start: a third end marker is content", "<!--XSTARTX-->\n", "<!--XSTARTX-->STARTSTART\nrest\n",
       Graft::sharedLine, "<!--XSTARTX-->STARTSTART\nrest\n", "<!--XSTARTX-->", "START"},
      {"end equal to start", "<!--M-->\n", "x\n <!--M-->\nrest\n", Graft::replaced, "x\n<!--M-->\nrest\n", "<!--M-->",
       "<!--M-->"},
      {"empty end marker, bare start line", "<!--XSTARTX-->\n", "a\n<!--XSTARTX--> \nb\n", Graft::replaced,
       "a\n<!--XSTARTX-->\nb\n", "<!--XSTARTX-->", ""},
      {"empty end marker, start line with content", block, "a\n<!--XSTARTX--> old\nb\n", Graft::sharedLine,
       "a\n<!--XSTARTX--> old\nb\n", "<!--XSTARTX-->", ""},
      // No block: nothing changes.
      {"no start marker", block, "plain\n", Graft::noBlock, "plain\n"},
      {"no end marker", block, "<!--XSTARTX-->\nx\n", Graft::noBlock, "<!--XSTARTX-->\nx\n"},
      {"end above start", block, "<!--XENDX-->\n<!--XSTARTX-->\n", Graft::noBlock, "<!--XENDX-->\n<!--XSTARTX-->\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mgraft::startMarker = c.start;
    mgraft::endMarker = c.end;
    mgraft::sourceBlock = linesOf(c.block);
    std::string page = c.page;
    EXPECT_STREQ(graftName(graft(page)), graftName(c.result));
    EXPECT_EQ(page, c.expected);
    if (c.result != Graft::replaced) continue;
    // A later run over the written page changes nothing: each run losing a line
    // or gaining a mark would show here.
    std::string again = page;
    EXPECT_STREQ(graftName(graft(again)), graftName(c.again)) << "second run";
    EXPECT_EQ(again, c.expected) << "second run";
  }
}

TEST_F(BlockTest, PrependInFrontOfThePage) {
  struct Case {
    const char* name;
    std::string source;  // sourceBlock: the whole source file
    std::string page;
    std::string expected;
  };
  const Case cases[] = {
      {"source and page", "HEAD\nline\n", "body\n", "HEAD\nline\nbody\n"},
      {"source without final LF", "HEAD", "body\n", "HEAD\nbody\n"},
      {"source without final LF, CR LF page", "A\r\nHEAD", "body\r\nmore\n", "A\r\nHEAD\r\nbody\r\nmore\n"},
      {"source without final LF, page of one open line", "HEAD", "body", "HEAD\nbody"},
      {"source ending in CR only", "HEAD\r", "body\n", "HEAD\r\nbody\n"},
      {"empty page gains no line end", "HEAD", "", "HEAD"},
      {"empty source", "", "body\n", "body\n"},
      {"source mark left out", kBom + "HEAD\n", "body\n", "HEAD\nbody\n"},
      {"page mark stays at byte 0", "HEAD\n", kBom + "body\n", kBom + "HEAD\nbody\n"},
      {"both marks give one", kBom + "HEAD\n", kBom + "body\n", kBom + "HEAD\nbody\n"},
      {"page mark, source without final LF", "HEAD", kBom + "body\r\n", kBom + "HEAD\r\nbody\r\n"},
      {"source of a mark alone adds nothing", kBom, "body\n", "body\n"},
      {"source of a mark alone, page with a mark", kBom, kBom + "body\n", kBom + "body\n"},
      {"empty source, page mark kept", "", kBom + "body\n", kBom + "body\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mgraft::sourceBlock = linesOf(c.source);
    mgraft::prependMode = true;
    std::string page = c.page;
    EXPECT_STREQ(graftName(graft(page)), "replaced");
    EXPECT_EQ(page, c.expected);
  }
}

TEST_F(BlockTest, LoadedBlockLeavesTheSourceMarkOut) {
  struct Case {
    const char* name;
    std::string source;
    std::string block;
  };
  const Case cases[] = {
      {"mark before the start line", kBom + "<!--XSTARTX-->\nm\n<!--XENDX-->\n", "<!--XSTARTX-->\nm\n<!--XENDX-->\n"},
      {"mark before a one-line block", kBom + "<!--XSTARTX--><!--XENDX-->", "<!--XSTARTX--><!--XENDX-->"},
      {"mark on a line above the block", kBom + "<html>\n<!--XSTARTX-->\n<!--XENDX-->\n",
       "<!--XSTARTX-->\n<!--XENDX-->\n"},
      {"no mark", "<!--XSTARTX-->\n<!--XENDX-->", "<!--XSTARTX-->\n<!--XENDX-->"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tooltest::TempDir dir;
    dir.put("s.html", c.source);
    mgraft::sourcePath = dir.at("s.html").c_str();
    testing::internal::CaptureStdout();
    mgraft::loadSourceBlock();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(bytesOf(mgraft::sourceBlock), c.block);
  }
}

}  // namespace
