#include "tool/exclude.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string baseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(Excluded, PatternsAgainstPathAndBaseName) {
  struct Case {
    std::vector<std::string> patterns;
    std::string path;
    bool excluded;
  };
  const Case cases[] = {
      {{}, "page.html", false},
      {{"page.html"}, "page.html", true},
      {{"page.html"}, "sub/page.html", true},  // no "/": the base name at any depth
      {{"page.html"}, "sub/page.html.bak", false},
      {{"*.bak.html"}, "a/b/c/x.bak.html", true},
      {{"draft?"}, "draft1", true},
      {{"draft?"}, "draft12", false},
      {{"[ab]*.html"}, "deep/b.html", true},
      {{"[!ab]*.html"}, "deep/b.html", false},
      {{"*"}, ".hidden", true},  // a leading dot is an ordinary character
      {{"sub/*"}, "sub/page.html", true},
      {{"sub/*"}, "sub/inner/page.html", false},  // a wildcard stops at "/" (the folder sub/inner matches)
      {{"sub/*"}, "sub/inner", true},
      {{"sub/*"}, "other/sub/page.html", false},  // with "/": the whole relative path
      {{"*/page.html"}, "sub/page.html", true},
      {{"*/page.html"}, "a/sub/page.html", false},
      {{"*/*/page.html"}, "a/sub/page.html", true},
      {{"s*"}, "sub/page.html", false},  // "*" never reaches over the folder's "/"
      {{"s*"}, "sub", true},
      {{"Page.html"}, "page.html", false},  // case-sensitive
      {{"./page.html"}, "page.html", false},
      {{"sub/"}, "sub", false},
      {{"\\*.html"}, "*.html", true},  // backslash quotes
      {{"\\*.html"}, "a.html", false},
      {{"nope", "x*", "sub/y"}, "sub/y", true},  // any one pattern suffices
      {{"nope", "x*"}, "sub/y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " against " + (c.patterns.empty() ? "nothing" : c.patterns.front()));
    EXPECT_EQ(mgraft::excluded(c.patterns, c.path, baseOf(c.path)), c.excluded);
  }
}

TEST(ParseExcludeSetting, CommaSeparatedTrimmedItems) {
  struct Case {
    std::string value;
    std::vector<std::string> patterns;
  };
  const Case cases[] = {
      {"", {}},
      {"drafts", {"drafts"}},
      {"drafts,*.bak.html", {"drafts", "*.bak.html"}},
      {" drafts ,\t*.bak.html\t", {"drafts", "*.bak.html"}},
      {"a, ,b,", {"a", "b"}},
      {",,,", {}},
      {"my page.html, x", {"my page.html", "x"}},  // blanks inside an item stay
      {"[a,b]", {"[a", "b]"}},                     // a comma always separates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.value + "\"");
    EXPECT_EQ(mgraft::parseExcludeSetting(c.value), c.patterns);
  }
}

}  // namespace
