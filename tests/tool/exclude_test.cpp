#include "tool/exclude.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/tool_harness.hpp"

namespace {

std::string baseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The rules of a system whose names keep their case and whose only separator
// is "/"; and those of Windows.
constexpr mgraft::NameRules kPosix{};
constexpr mgraft::NameRules kWindows{true, true};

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
    EXPECT_EQ(mgraft::excluded(c.patterns, c.path, baseOf(c.path), kPosix), c.excluded);
  }
}

// Where "\\" separates folders and names fold case, a pattern written with
// either separator, in either case, finds what the file system would find.
TEST(Excluded, WindowsSeparatorsAndCase) {
  struct Case {
    const char* pattern;
    const char* path;  // parts separated by "/", as the walk gives them
    bool windows;      // excluded under Windows' rules
    bool posix;        // excluded under the rules of a system whose names keep their case
  };
  const Case cases[] = {
      {"news\\index.html", "news/index.html", true, false},
      {"news\\deep", "news/deep", true, false},
      {"news/deep", "news/deep", true, true},
      {"news\\*", "news/deep", true, false},
      {"news\\*", "news/deep/page.html", false, false},     // a wildcard still stops at a separator
      {"*\\index.html", "a/news/index.html", false, true},  // elsewhere "\\i" is an "i"
      {"*\\*\\index.html", "a/news/index.html", true, false},
      {"NEWS", "news", true, false},
      {"news", "NEWS", true, false},
      {"News\\Index.HTML", "news/index.html", true, false},
      {"*.HTML", "deep/page.html", true, false},
      {"DRAFT?", "draft1", true, false},
      {"[A-C]*.html", "b.html", true, false},  // range ends fold too
      {"[a-c]*.html", "B.html", true, false},
      {"[!A-C]*.html", "b.html", false, true},  // "!" before the folded range
      {"[[:upper:]]x", "ax", true, false},      // one case's class holds both cases
      {"[[:lower:]]x", "Ax", true, false},
      {"[[:upper:]]x", "1x", false, false},
      {"CAF\xc3\x89.html", "caf\xc3\xa9.html", true, false},  // Latin-1 letters fold
      {"\xd0\x96", "\xd0\xb6", true, false},                  // so do Cyrillic ones
      {"\xce\xa3*", "\xcf\x83igma", true, false},             // and Greek ones
      {"\xe4\xb8\x80", "\xe4\xb8\x80", true, true},           // a character without case is itself
      {"\\*.html", "a.html", false, false},                   // a separator and a wildcard there, not a literal "*"
      {"[[].html", "[.html", true, true},                     // the way to a literal "["
      {"news\\", "news", false, false},                       // a separator at the end matches nothing
      {".\\news", "news", false, false},
      {"\xff", "\xff", true, true},  // a stray byte is itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + c.path);
    EXPECT_EQ(mgraft::excluded({c.pattern}, c.path, baseOf(c.path), kWindows), c.windows);
    EXPECT_EQ(mgraft::excluded({c.pattern}, c.path, baseOf(c.path), kPosix), c.posix);
  }
}

// The program takes the rules of the system it runs on: --exclude and the
// settings key "exclude" written with "\\" or in another case leave folders
// and pages out on Windows, and nothing changes elsewhere.
TEST(Excluded, TheSystemsRulesInARun) {
  const mgraft::NameRules rules = mgraft::systemNameRules();
  EXPECT_EQ(rules.backslashSeparates, testsupport::kWindows);
  EXPECT_EQ(rules.foldCase, testsupport::kWindows);
  const std::string block = "<!--XSTARTX-->\nnew\n<!--XENDX-->\n";
  const std::string old = "<!--XSTARTX-->\nold\n<!--XENDX-->\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string ini;
  };
  const Case cases[] = {
      {"option", {"-r", "--exclude=NEWS\\Deep", "--exclude=news\\INDEX.html", "s.html"}, ""},
      {"settings key", {"-r", "s.html"}, "exclude = NEWS\\Deep, news\\INDEX.html\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tooltest::TempDir dir;
    dir.put("s.html", block);
    dir.put("news/index.html", old);
    dir.put("news/other.html", old);
    dir.put("news/deep/page.html", old);
    if (!c.ini.empty()) dir.put("graftcfg.ini", c.ini);
    const tooltest::RunResult r = tooltest::runTool(dir.path(), c.args);
    std::string expected =
        tooltest::kDefaultExtensions + tooltest::header(dir.path()) + tooltest::header(dir.at("news"));
    if (testsupport::kWindows) {
      expected += "other.html updated\n1 files updated...\n";
    } else {
      expected += "index.html updated\nother.html updated\n" + tooltest::header(dir.at("news/deep")) +
                  "page.html updated\n3 files updated...\n";
    }
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.get("news/index.html"), testsupport::kWindows ? old : block);
    EXPECT_EQ(dir.get("news/deep/page.html"), testsupport::kWindows ? old : block);
  }
}

TEST(MatchesPattern, ShellPatternsWhoseWildcardsStopAtSlashes) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "a/b", false},  // neither "*" nor "?" nor a bracket expression matches "/"
      {"*", "a/", false},
      {"a*", "a/b", false},
      {"a/*", "a/b", true},
      {"a/*", "a/", true},
      {"*/*", "a/b", true},
      {"?", "/", false},
      {"a?b", "a/b", false},
      {"a[/]b", "a/b", false},
      {"[!a]", "/", false},
      {"a/?", "a/b", true},
      {"a*/b*/c", "ax/by/c", true},
      {"a*/b*/c", "ax/by/cd", false},
      {"a*/b*/c", "ax/b/y/c", false},
      {"a*b", "a/xb", false},
      {"*a*b", "xayb", true},
      {"*a*b", "xaybz", false},
      {"a**b", "ab", true},
      {"*x*x*x", "xxyx", true},
      {"*x*x*x", "xyx", false},
      {"*.html", ".html", true},
      {"*", ".git", true},  // a leading dot is ordinary
      {"?git", ".git", true},
      {"[.]git", ".git", true},
      {"A*", "a", false},  // case-sensitive
      // Bracket expressions.
      {"[ab]", "a", true},
      {"[ab]", "c", false},
      {"[ab]", "ab", false},
      {"[a-c]", "b", true},
      {"[a-c]", "d", false},
      {"[c-a]", "b", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[^a-c]", "d", true},
      {"[^a-c]", "b", false},
      {"[]a]", "]", true},
      {"[!]a]", "]", false},
      {"[!]a]", "b", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[a-c-e]", "-", true},
      {"[[:digit:]]x", "5x", true},
      {"[[:digit:]]x", "ax", false},
      {"[[:alpha:][:digit:]_]", "_", true},
      {"[[:upper:]]", "a", false},
      {"[[:lower:]]", "a", true},
      {"[[:xdigit:]]", "F", true},
      {"[[:xdigit:]]", "g", false},
      {"[![:space:]]", " ", false},
      {"[[:blank:]]", "\t", true},
      {"[[:punct:]]", "!", true},
      {"[[:punct:]]", "a", false},
      {"[[:alnum:]]", "\xc3\xa9", false},  // the classes hold ASCII characters only
      {"[[:nope:]]", "n", false},          // an unknown class matches nothing
      {"[[:nope:]]", ":", false},
      {"[[.a.]-c]", "b", true},
      {"[[.-.]]", "-", true},
      {"[[.].]]", "]", true},
      {"[[.ab.]]", "a", false},  // a symbol is one character
      {"[[=a=]]", "a", true},
      {"[[=a]", "=", true},  // no "[=c=]" there: "[" and "=" are members
      {"[ab", "[ab", true},  // without its "]", "[" is ordinary
      {"[ab", "a", false},
      // Backslashes.
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\?", "a", false},
      {"\\a", "a", true},
      {"\\[ab]", "[ab]", true},
      {"\\[ab]", "a", false},
      {"[\\]]", "]", true},
      {"[a\\-z]", "-", true},
      {"[a\\-z]", "b", false},
      {"[\\!a]", "!", true},
      {"\\\\", "\\", true},
      {"a\\", "a\\", false},  // a lone backslash at the end matches nothing
      {"a\\", "a", false},
      {"a\\/b", "a/b", true},
      {"*\\/b", "a/b", true},
      // Characters are UTF-8 characters.
      {"?", "\xc3\xa9", true},
      {"??", "\xc3\xa9", false},
      {"caf?.html", "caf\xc3\xa9.html", true},
      {"[\xc3\xa9]", "\xc3\xa9", true},
      {"[\xc3\xa0-\xc3\xbc]", "\xc3\xa9", true},  // a range of code points
      {"[\xc3\xa0-\xc3\xbc]", "e", false},
      {"[!\xc3\xa9]", "e", true},
      {"[!\xc3\xa9]x", "\xc3\xa9x", false},
      {"\xc3\x89", "\xc3\xa9", false},
      {"?", "\xff", true},  // a byte that is not UTF-8 is one character
      {"\xff", "\xfe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + c.path);
    EXPECT_EQ(mgraft::matchesPattern(c.pattern, c.path, kPosix), c.matches);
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

TEST(VcsExcludes, TheSixFoldersOnceEach) {
  std::vector<std::string> patterns = {"drafts", ".git"};
  mgraft::addVcsExcludes(patterns);
  mgraft::addVcsExcludes(patterns);
  EXPECT_EQ(patterns, (std::vector<std::string>{"drafts", ".git", ".hg", ".svn", ".bzr", "_darcs", "CVS"}));
  for (const std::string& name : mgraft::vcsFolderNames()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(mgraft::excluded(patterns, "site/" + name, name));
    // Only the folder of that very name: not one that holds it in its name.
    EXPECT_FALSE(mgraft::excluded(patterns, name + "-notes", name + "-notes"));
  }
}

// --exclude-vcs (or its settings key) leaves the version-control folders
// unentered at any depth: no header, no page; every other folder as before.
TEST(VcsExcludes, TheWalkDoesNotEnterThem) {
  const std::string block = "<!--XSTARTX-->\nnew\n<!--XENDX-->\n";
  const std::string old = "<!--XSTARTX-->\nold\n<!--XENDX-->\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string ini;
  };
  const Case cases[] = {
      {"option", {"--exclude-vcs", "-r", "s.html"}, ""},
      {"settings key", {"-r", "s.html"}, "exclude-vcs = yes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tooltest::TempDir dir;
    dir.put("s.html", block);
    for (const char* folder : {".git", ".hg", ".svn", ".bzr", "_darcs", "CVS", "site/.git", "site/CVS"})
      dir.put(std::string(folder) + "/objects/p.html", old);
    dir.put("site/a.html", old);
    dir.put(".github/b.html", old);
    if (!c.ini.empty()) dir.put("graftcfg.ini", c.ini);
    const tooltest::RunResult r = tooltest::runTool(dir.path(), c.args);
    EXPECT_EQ(r.out, tooltest::kDefaultExtensions + tooltest::header(dir.path()) + tooltest::header(dir.at(".github")) +
                         "b.html updated\n" + tooltest::header(dir.at("site")) +
                         "a.html updated\n2 files updated...\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.get(".git/objects/p.html"), old);
    EXPECT_EQ(dir.get("site/CVS/objects/p.html"), old);
  }
}

}  // namespace
