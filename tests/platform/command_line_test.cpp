#include "runtime/platform/command_line.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using mg::platform::CommandWord;
using mg::platform::expandWildcards;
using mg::platform::hasWildcard;
using mg::platform::matchesWildcard;
using mg::platform::splitCommandLine;
using Words = std::vector<std::string>;

Words textsOf(const std::vector<CommandWord>& words) {
  Words texts;
  for (const CommandWord& word : words) texts.push_back(word.text);
  return texts;
}

TEST(SplitCommandLine, WordsByTheRuntimeRules) {
  struct Case {
    const char* line;
    Words words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t ", {}},
      {"p", {"p"}},
      {"p a b", {"p", "a", "b"}},
      {"  p \t a\t\tb  ", {"p", "a", "b"}},
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\"b c\"d", {"p", "ab cd"}},  // quotes group inside a word and are removed
      {"p \"\"", {"p", ""}},
      {"p \"\" \"\"", {"p", "", ""}},
      {"p \"unclosed rest", {"p", "unclosed rest"}},
      {"p \"a\tb\"", {"p", "a\tb"}},
      // Backslashes: literal unless a quote follows them.
      {"p a\\b c\\\\d", {"p", "a\\b", "c\\\\d"}},
      {"p a\\", {"p", "a\\"}},
      {"p \\\"a", {"p", "\"a"}},                // 1: a literal quote
      {"p \\\\\"a b\"", {"p", "\\a b"}},        // 2: one backslash, the quote groups
      {"p \\\\\\\"a b", {"p", "\\\"a", "b"}},   // 3: one backslash and a literal quote
      {"p \\\\\\\\\"a b\"", {"p", "\\\\a b"}},  // 4: two backslashes, the quote groups
      {"p \"C:\\dir\\\\\" x", {"p", "C:\\dir\\", "x"}},
      {"p \"a\\\"b\"", {"p", "a\"b"}},
      // "" inside quotes: a literal quote, and the quotes go on.
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"a\"\"b c\" d", {"p", "a\"b c", "d"}},
      {"p \"\"\"\"", {"p", "\""}},
      {"p a\"\"b", {"p", "ab"}},  // outside quotes "" is an empty group
      // Single quotes and brackets are ordinary.
      {"p 'a b' [c d]", {"p", "'a", "b'", "[c", "d]"}},
      {"p \xc3\xa9t\xc3\xa9 \"\xc3\xbc x\"", {"p", "\xc3\xa9t\xc3\xa9", "\xc3\xbc x"}},
      // The program's name: backslashes literal, quotes only group.
      {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
      {"C:\\tools\\x.exe a", {"C:\\tools\\x.exe", "a"}},
      {"\"a\\\"b c", {"a\\b", "c"}},
      {"C:\\dir\\\"x y\" z", {"C:\\dir\\x y", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line: ") + c.line);
    EXPECT_EQ(textsOf(splitCommandLine(c.line)), c.words);
  }
}

TEST(SplitCommandLine, MarksQuotedCharacters) {
  const std::vector<CommandWord> words = splitCommandLine("p a\"b c\"\\\"d");
  ASSERT_EQ(words.size(), 2U);
  EXPECT_EQ(words[1].text, "ab c\"d");
  EXPECT_EQ(words[1].quoted, (std::vector<bool>{false, true, true, true, true, false}));
}

TEST(HasWildcard, OnlyUnquotedStarsAndQuestionMarks) {
  struct Case {
    const char* argument;  // as typed after the program's name
    bool wildcard;
  };
  const Case cases[] = {
      {"plain.html", false}, {"*.html", true},     {"x?.html", true},  {"\"*.html\"", false},
      {"\"x?\"", false},     {"\"a\"*", true},     {"\"a*\"b", false}, {"\\\"*", true},
      {"\"a\"\"*\"", false}, {"[ab].html", false}, {"'*'", true},      {"sub/*/x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const std::vector<CommandWord> words = splitCommandLine(std::string("p ") + c.argument);
    ASSERT_EQ(words.size(), 2U);
    EXPECT_EQ(hasWildcard(words[1]), c.wildcard);
  }
}

TEST(MatchesWildcard, StarQuestionMarkAndFoldedCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*", "", true},
      {"*", "anything at all", true},
      {"*.html", "a.html", true},
      {"*.html", "a.htm", false},
      {"*.html", "a.html.bak", false},
      {"x?.html", "x1.html", true},
      {"x?.html", "x12.html", false},
      {"x?.html", "x.html", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbY", false},
      {"a*a*a", "aa", false},
      {"*a", "aaa", true},
      {"**", "x", true},
      {"*.*", "README", false},  // a dot must be there: no old short-name rule
      {"*.*", "a.b", true},
      // Brackets and single quotes are ordinary characters.
      {"[ab]", "[ab]", true},
      {"[ab]", "a", false},
      {"'a'", "'a'", true},
      // Case folds as in the system's names.
      {"*.HTML", "index.html", true},
      {"Index.*", "INDEX.htm", true},
      {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89", true},  // ÉTé / éTÉ
      {"\xc5\xbd*",
       "\xc5\xbe"
       "aba",
       true},                                                          // Ž / ž
      {"\xc4\xb9", "\xc4\xba", true},                                  // Ĺ / ĺ, a pair on odd numbers
      {"\xc5\xb8", "\xc3\xbf", true},                                  // Ÿ / ÿ
      {"\xce\xa3*", "\xcf\x83\xce\xbf", true},                         // Σ / σ
      {"\xd0\x96\xd1\x83\xd0\xba", "\xd0\xb6\xd0\xa3\xd0\x9a", true},  // Жук / жУК
      {"\xd0\x81", "\xd1\x91", true},                                  // Ё / ё
      {"\xc3\x97", "\xc3\xb7", false},                                 // × and ÷ are no pair
      {"\xc3\x9f", "SS", false},                                       // ß stays one character
      // "?" is one UTF-8 character, whatever its length.
      {"?", "\xc3\xa9", true},
      {"??", "\xc3\xa9", false},
      {"?", "\xe2\x82\xac", true},
      {"?", "\xf0\x9f\x98\x80", true},
      {"*?", "\xc3\xa9", true},
      {"x*\xc3\xa9", "x\xc3\xa9\xc3\xa9", true},
      // Bytes that are not UTF-8 are characters of their own.
      {"?", "\xff", true},
      {"\xff", "\xfe", false},
      {"??", "\xc3", false},
      {"a?b",
       "a\xc3"
       "b",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
    EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches);
  }
}

// A lister over fixed folders that records which folders it was asked for.
struct FakeFolders {
  std::map<std::string, Words> folders;
  Words asked;

  Words operator()(const std::string& folder) {
    asked.push_back(folder);
    const auto found = folders.find(folder);
    return found == folders.end() ? Words{} : found->second;
  }
};

TEST(ExpandWildcards, MatchesSortedOrTheWordAsTyped) {
  struct Case {
    const char* line;
    Words arguments;
    Words asked;  // the folders listed
  };
  const Case cases[] = {
      {"mgraft x*.html", {"mgraft", "X3.HTML", "x1.html", "x2.html"}, {"."}},
      {"mgraft *.html", {"mgraft", "X3.HTML", "a.html", "b.html", "x1.html", "x2.html"}, {"."}},
      {"mgraft -r #1 *.htm", {"mgraft", "-r", "#1", "page.htm"}, {"."}},
      {"mgraft b* a*", {"mgraft", "b.html", "a.html"}, {".", "."}},  // words keep their order
      {"mgraft .*", {"mgraft", ".hidden.html"}, {"."}},              // never "." or ".."
      {"mgraft ?", {"mgraft", "?"}, {"."}},
      {"mgraft no*match", {"mgraft", "no*match"}, {"."}},
      {"mgraft \"no\"*match", {"mgraft", "no*match"}, {"."}},  // quotes removed all the same
      {"mgraft \"x*.html\"", {"mgraft", "x*.html"}, {}},
      {"mgraft \"x*\"*", {"mgraft", "x*y"}, {"."}},  // the quoted star matches only a star
      {"mgraft \"x\"?.html", {"mgraft", "X3.HTML", "x1.html", "x2.html"}, {"."}},
      {"mgraft sub/s?.html", {"mgraft", "sub/s1.html", "sub/s2.html"}, {"sub/"}},
      {"mgraft sub\\*", {"mgraft", "sub\\s1.html", "sub\\s2.html"}, {"sub\\"}},
      {"mgraft sub/*", {"mgraft", "sub/s1.html", "sub/s2.html"}, {"sub/"}},
      {"mgraft \"my dir\"/*", {"mgraft", "my dir/m.html"}, {"my dir/"}},
      {"mgraft C:\\site\\*.html", {"mgraft", "C:\\site\\i.html"}, {"C:\\site\\"}},
      {"mgraft C:*.html", {"mgraft", "C:d.html"}, {"C:"}},
      {"mgraft missing/*", {"mgraft", "missing/*"}, {"missing/"}},
      {"mgraft s*/s1.html", {"mgraft", "s*/s1.html"}, {}},  // a wildcard in the folder part stays
      {"mgraft \"s*\"/s?.html", {"mgraft", "s*/s1.html", "s*/s2.html"}, {"s*/"}},  // a quoted one is a name
      {"mgraft plain.html [x]*", {"mgraft", "plain.html", "[x]*"}, {"."}},
      {"x*.html x*.html", {"x*.html", "X3.HTML", "x1.html", "x2.html"}, {"."}},  // never the program's name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line: ") + c.line);
    FakeFolders lister;
    lister.folders["."] = {"x2.html", ".",        "x1.html", "..",     ".hidden.html",
                           "X3.HTML", "page.htm", "b.html",  "a.html", "x*y"};
    lister.folders["sub/"] = {"s2.html", ".", "..", "s1.html"};
    lister.folders["sub\\"] = lister.folders["sub/"];
    lister.folders["s*/"] = lister.folders["sub/"];
    lister.folders["my dir/"] = {"m.html"};
    lister.folders["C:\\site\\"] = {"i.html", "logo.png"};
    lister.folders["C:"] = {"d.html"};
    EXPECT_EQ(expandWildcards(splitCommandLine(c.line), lister), c.arguments);
    EXPECT_EQ(lister.asked, c.asked);
  }
}

TEST(ExpandWildcards, NoWordsNoArguments) {
  FakeFolders lister;
  EXPECT_TRUE(expandWildcards({}, lister).empty());
  EXPECT_TRUE(lister.asked.empty());
}

}  // namespace
