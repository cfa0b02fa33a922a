/*
 * Checks the fitting of a source block to the page line that holds the start marker: taking over
 * that line's line end and its leading white space. The first test covers the two helpers that
 * pick the end and the indentation out of a line, and the second runs a table of block, page line
 * and switches through reshapeBlock() on string views. The last one does the same work on runtime
 * arrays and makes sure the caller's array keeps its text. The tests share no state, so a case can
 * be added to a table without regard to the others.
 */
#include "tool/block_shape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The views point into the strings of `lines`, so the result may be used only while that vector
// lives unchanged. The table test meets this because its cases outlive the call.
std::vector<std::string_view> views(const Lines& lines) { return {lines.begin(), lines.end()}; }

TEST(LineParts, EndAndLeadingWhiteSpace) {
  struct Case {
    std::string line, end, lead;
  };
  // For "  \tx \n" the end is the line feed and the lead is the two blanks and the tab; the blank
  // after x belongs to the content and shows in neither.
  const Case cases[] = {
      {"", "", ""},
      {"\n", "\n", ""},
      {"\r\n", "\r\n", ""},
      {"x\r", "", ""},  // a carriage return alone is content
      {"x\r\r\n", "\r\n", ""},
      {"  \tx \n", "\n", "  \t"},
      {"\v x\n", "\n", ""},  // only blanks and tabs count
      {"   ", "", "   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(mgraft::lineEnd(c.line), c.end);
    EXPECT_EQ(mgraft::leadingWhiteSpace(c.line), c.lead);
  }
}

TEST(ReshapeBlock, MatchEolAndIndent) {
  // One block that meets the rules in turn: a marker line indented by two blanks, a deeper line,
  // an empty line, a line left of the marker's column and a last line without a line end. Fitted
  // to a tab, "    <nav>" loses the two blanks of the first line, gains the tab and keeps its
  // other two.
  const Lines lfBlock = {"  <!--XSTARTX-->\n", "    <nav>\n", "\n", "  </nav>\n", "x\n", "  <!--XENDX-->"};
  struct Case {
    const char* name;
    Lines block;
    std::string pageLine;
    bool matchEol, indent;
    Lines shaped;
  };
  const Case cases[] = {
      {"neither: unchanged", lfBlock, "\t<!--XSTARTX-->\r\n", false, false, lfBlock},
      {"CR LF page: every ended line takes CR LF, the last keeps none",
       lfBlock,
       "<!--XSTARTX-->\r\n",
       true,
       false,
       {"  <!--XSTARTX-->\r\n", "    <nav>\r\n", "\r\n", "  </nav>\r\n", "x\r\n", "  <!--XENDX-->"}},
      {"LF page: CR LF block lines take LF",
       {"<a>\r\n", "b\r\n", "c\n"},
       "<!--XSTARTX-->\n",
       true,
       false,
       {"<a>\n", "b\n", "c\n"}},
      {"page line without a line end: every line takes the end of the block's first",
       {"<a>\r\n", "b\n"},
       "  <!--XSTARTX--><!--XENDX-->",
       true,
       false,
       {"<a>\r\n", "b\r\n"}},
      {"lone CR is content, not a line end", {"a\r", "b\r\n"}, "<!--XSTARTX-->\n", true, false, {"a\r", "b\n"}},
      // Else "b\t\r" + LF would read as a CR LF line, and the next run would change it again.
      {"a changed end takes the carriage returns before it",
       {"b\t\r\r\n", "c\r\r\n"},
       "<!--XSTARTX-->\n",
       true,
       false,
       {"b\t\n", "c\n"}},
      {"... also into CR LF", {"b\r\r\n", "c\n"}, "<!--XSTARTX-->\r\n", true, false, {"b\r\n", "c\r\n"}},
      {"indent: source's two blanks become the page's tab; a line left of them stays",
       lfBlock,
       "\t<!--XSTARTX-->\n",
       false,
       true,
       {"\t<!--XSTARTX-->\n", "\t  <nav>\n", "\n", "\t</nav>\n", "x\n", "\t<!--XENDX-->"}},
      {"indent: page at column 0 takes the source's indentation away",
       lfBlock,
       "<!--XSTARTX-->\n",
       false,
       true,
       {"<!--XSTARTX-->\n", "  <nav>\n", "\n", "</nav>\n", "x\n", "<!--XENDX-->"}},
      {"indent: page indented as the source: unchanged", lfBlock, "  <!--XSTARTX-->\n", false, true, lfBlock},
      {"indent: source at column 0",
       {"<!--XSTARTX-->\n", "  a\n", "\r\n", "<!--XENDX-->\n"},
       "    <!--XSTARTX-->\n",
       false,
       true,
       {"    <!--XSTARTX-->\n", "      a\n", "\r\n", "    <!--XENDX-->\n"}},
      {"indent: lines not starting with the source's white space stay",
       {"\t\t<s>\n", "\t <b>\n", " <c>\n", "\t\t\t<d>\n"},
       "  <s>\n",
       false,
       true,
       {"  <s>\n", "\t <b>\n", " <c>\n", "  \t<d>\n"}},
      {"indent: white-space-only lines are not empty",
       {"  <s>\n", "   \n", "  \n"},
       "\t<s>\n",
       false,
       true,
       {"\t<s>\n", "\t \n", "\t\n"}},
      {"indent: what stands before the marker on the page does not count",
       lfBlock,
       "<p>x</p>  <!--XSTARTX-->\n",
       false,
       true,
       {"<!--XSTARTX-->\n", "  <nav>\n", "\n", "</nav>\n", "x\n", "<!--XENDX-->"}},
      {"indent: a byte-order mark before the page's marker line is stepped over",
       {"<s>\n", "<e>\n"},
       "\xEF\xBB\xBF  <!--XSTARTX-->\n",
       false,
       true,
       {"  <s>\n", "  <e>\n"}},
      {"both",
       {"  <s>\n", "    a\r\n", "\n", "  <e>\n"},
       "\t<s>\r\n",
       true,
       true,
       {"\t<s>\r\n", "\t  a\r\n", "\r\n", "\t<e>\r\n"}},
      {"empty block", {}, "\t<s>\r\n", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mgraft::reshapeBlock(views(c.block), c.pageLine, c.matchEol, c.indent), c.shaped);
  }
}

TEST(ReshapeBlock, OverArrays) {
  mg::Array block;
  block.pushText("  <!--XSTARTX-->\n");
  block.pushText("    <nav/>\n");
  block.pushText("  <!--XENDX-->\n");
  // The reference for the check at the end that reshaping leaves the given array's lines as they
  // were.
  const mg::Array before(block);
  mg::Array shaped = mgraft::reshapeBlock(block, mg::Text("\t<!--XSTARTX-->\r\n"), true, true);
  // A wrong size ends the test here, because the checks below read positions 0 to 2.
  ASSERT_EQ(shaped.size(), 3);
  EXPECT_STREQ(shaped.valueAt(0).toChars(), "\t<!--XSTARTX-->\r\n");
  EXPECT_STREQ(shaped.valueAt(1).toChars(), "\t  <nav/>\r\n");
  EXPECT_STREQ(shaped.valueAt(2).toChars(), "\t<!--XENDX-->\r\n");
  EXPECT_TRUE(shaped.hasSequentialKeys());
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_STREQ(block.valueAt(i).toChars(), before.valueAt(i).toChars());
}

}  // namespace
