/*
 * Checks three functions on path texts with tables of cases: comparing two paths, splitting a name
 * at its last dot and putting another extension on a name. The functions get plain texts and no
 * file is created, so the expected values follow from the characters alone. Each row runs under a
 * SCOPED_TRACE, so a failure names its inputs.
 */
#include "runtime/fs/path_texts.hpp"
#include "runtime/arrays/array.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PathTextsTest, SamePath) {
  struct Case {
    const char* a;
    const char* b;
    bool expected;
  };
  const Case cases[] = {
      {"", "", true},
      {"a/b/c.htm", "a/b/c.htm", true},
      {"a\\b/c.htm", "a/b\\c.htm", true},  // either separator at the same place
      {"\\\\", "//", true},
      {"Index.htm", "index.htm", false},  // case counts
      {"a/b", "a/b/", false},             // a trailing separator makes them differ
      {"a/./b", "a/b", false},            // no normalisation
      {"a//b", "a/b", false},
      {"a/b", "a.b", false},  // only separators stand in for each other
      {"a\\", "a.", false},
      {"ab", "ba", false},
      {"x", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(mg::samePath(c.a, c.b), c.expected);
    // The answer must not depend on the order of the operands, so "a/b" and "a/b/" are tried with
    // the longer text on either side.
    EXPECT_EQ(mg::samePath(c.b, c.a), c.expected);
  }
}

TEST(PathTextsTest, SplitExtension) {
  struct Case {
    const char* name;
    const char* base;
    const char* extension;
  };
  const Case cases[] = {
      {"index.htm", "index", "htm"},
      {"archive.tar.htm", "archive.tar", "htm"},
      {".htm", "", "htm"},
      {"notes.", "notes", ""},
      {"README", "README", ""},
      {".", "", ""},
      {"", "", ""},
      {"..", ".", ""},
      {"dir.d/readme", "dir", "d/readme"},  // the last dot in the whole text counts
      {"dir.d/page.php5", "dir.d/page", "php5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mg::Array parts = mg::splitExtension(c.name);
    // ASSERT ends the test here on a wrong count, since the lines below read elements 0 and 1.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.keyAt(0), "0");
    EXPECT_EQ(parts.keyAt(1), "1");
    // Both parts are texts even when empty: "README" has no dot and still gives a second element.
    EXPECT_EQ(parts.at(0).kind(), mg::Kind::text);
    EXPECT_EQ(parts.at(1).kind(), mg::Kind::text);
    EXPECT_STREQ(parts.at(0).toChars(), c.base);
    EXPECT_STREQ(parts.at(1).toChars(), c.extension);
  }
}

TEST(PathTextsTest, ChangeExtension) {
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  };
  // The new extension may come with or without its dot: ".four" turns "one.two.three" into
  // "one.two.four", not "one.two..four". An empty extension takes the dot away too.
  const Case cases[] = {
      {"graftcfg.ini", "ini", "graftcfg.ini"},
      {"notes", "txt", "notes.txt"},
      {"one.two.three", ".four", "one.two.four"},
      {"page.htm", "", "page"},
      {"page", "", "page"},
      {"", "ini", "ini"},  // no dot is added to an empty name
      {"", ".ini", ".ini"},
      {"", "", ""},
      {"trailing.", "htm", "trailing.htm"},
      {".profile", "bak", ".bak"},
      {"site.d/readme", "txt", "site.txt"},  // a dot in the directory part counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " + " + c.extension);
    mg::Text result = mg::changeExtension(c.name, c.extension);
    EXPECT_STREQ(result.chars(), c.expected);
  }
}

}  // namespace
