/*
 * Checks how the command line is split into long options, remaining arguments and pages, and what
 * the help and version printers write. Most tests pass a plain list of words to split(), which
 * builds an argv, calls the parser and hands back its verdict, options and leftovers together. Two
 * tests build their own argv, because they need a misleading program name or output objects that
 * already hold values. Printer output goes through a temporary file and comes back as one string;
 * the help test then feeds each long option it finds there back into the parser, so help text and
 * parser have to agree.
 */
#include "tool/options.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/version.hpp"

namespace {

using mgraft::LongOptions;

// Outcome of one parse. When ok is false the tests look at nothing else in it, so the options and
// rest of a refused command line are not pinned down here.
struct Split {
  bool ok = false;
  LongOptions options;
  std::vector<std::string> rest;
};

// Takes the words without the program name and puts "mgraft" in front, so an expected rest has to
// begin with it too. The list is taken by value because argv needs writable characters that stay
// alive during the call.
Split split(std::vector<std::string> args, std::string* why = nullptr) {
  args.insert(args.begin(), "mgraft");
  std::vector<char*> argv;
  // The pointers are collected only after the insert above: inserting moves the strings, and
  // pointers taken earlier could dangle.
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null follows the argv convention and is not counted: argc comes from args, not
  // from argv.
  argv.push_back(nullptr);
  Split s;
  s.ok = mgraft::splitLongOptions(static_cast<int>(args.size()), argv.data(), s.options, s.rest, why);
  return s;
}

// Everything a stream received, read back from a temporary file.
template <typename Print>
std::string printed(Print print) {
  std::FILE* f = std::tmpfile();
  // This text makes a caller's check fail visibly: it neither equals the version line nor ends in
  // a line feed, as the help test demands.
  if (f == nullptr) return "<no tmpfile>";
  print(f);
  // A stream open for both writing and reading needs a reposition between the two; without it the
  // read would also start at the end of what was just written.
  std::rewind(f);
  std::string text;
  char buf[256];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

TEST(SplitLongOptions, LeavesOtherArgumentsInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> rest;  // without "mgraft"
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"short options only", {"-r", "#1", "s.html"}, {"-r", "#1", "s.html"}},
      {"options around and between", {"--check", "-r", "--quiet", "s.html", "--strict"}, {"-r", "s.html"}},
      {"value as next argument is taken out", {"--exclude", "drafts", "s.html"}, {"s.html"}},
      {"value with equals", {"s.html", "--jobs=4"}, {"s.html"}},
      // The driver refuses these with the usage text; they stay arguments.
      {"lone dash", {"-", "s.html"}, {"-", "s.html"}},
      {"single-dash long name", {"-check", "s.html"}, {"-check", "s.html"}},
      {"empty argument", {"", "--diff"}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Split s = split(c.args);
    ASSERT_TRUE(s.ok);
    std::vector<std::string> rest = c.rest;
    rest.insert(rest.begin(), "mgraft");
    EXPECT_EQ(s.rest, rest);
  }
}

TEST(SplitLongOptions, SetsWhatEachOptionAsksFor) {
  Split s = split({"--check", "--diff", "--changed-only", "--quiet", "--strict", "--match-eol", "--indent", "--version",
                   "--help", "--jobs", "3", "--exclude=a*", "--exclude", "b/c", "--exclude=x=y"});
  ASSERT_TRUE(s.ok);
  const LongOptions& o = s.options;
  EXPECT_TRUE(o.check && o.diff && o.changedOnly && o.quiet && o.strict && o.matchEol && o.indent && o.version &&
              o.help);
  EXPECT_EQ(o.jobs, 3);
  // Values keep command-line order across both spellings. Only the first equals sign separates
  // name from value, so "--exclude=x=y" gives "x=y".
  EXPECT_EQ(o.excludes, (std::vector<std::string>{"a*", "b/c", "x=y"}));
  // An option's separate value goes with it: neither "3" nor "b/c" may be left behind as an
  // argument.
  EXPECT_EQ(s.rest, std::vector<std::string>{"mgraft"});

  Split none = split({"s.html"});
  ASSERT_TRUE(none.ok);
  const LongOptions& d = none.options;
  EXPECT_FALSE(d.check || d.diff || d.changedOnly || d.quiet || d.strict || d.matchEol || d.indent || d.version ||
               d.help);
  EXPECT_EQ(d.jobs, 0);  // as many as the processors
  EXPECT_TRUE(d.excludes.empty());
}

// Everything after "--" is a page, whatever it looks like; before it the
// options and arguments split as ever.
TEST(SplitLongOptions, DoubleDashEndsTheOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> rest;  // without "mgraft"
    std::vector<std::string> pages;
    // Whether --check counts as an option. In the second row it stands on both sides of "--": the
    // first sets the flag, the second is a page name.
    bool check;
  };
  const Case cases[] = {
      {"pages", {"-r", "s.html", "--", "a.html", "sub/b.html"}, {"-r", "s.html"}, {"a.html", "sub/b.html"}, false},
      {"option-like pages",
       {"s.html", "--check", "--", "--check", "-r", "--", ""},
       {"s.html"},
       {"--check", "-r", "--", ""},
       true},
      {"no page", {"s.html", "--"}, {"s.html"}, {}, false},
      {"no source before it", {"--", "s.html"}, {}, {"s.html"}, false},
      // An option's value is taken first: this "--" is a pattern.
      {"value of --exclude", {"--exclude", "--", "s.html"}, {"s.html"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Split s = split(c.args);
    ASSERT_TRUE(s.ok);
    std::vector<std::string> rest = c.rest;
    rest.insert(rest.begin(), "mgraft");
    EXPECT_EQ(s.rest, rest);
    EXPECT_EQ(s.options.pages, c.pages);
    // True whenever a "--" really ended the options, even with nothing after it, as in the "no
    // page" row, where pages is empty. The exception is picked by the row's name, so renaming that
    // row changes what is expected here.
    EXPECT_EQ(s.options.pagesGiven, std::string(c.name) != "value of --exclude");
    EXPECT_EQ(s.options.check, c.check);
  }
}

TEST(SplitLongOptions, NewOptions) {
  // Both spellings of --files-from add to one list, and a lone "-" is accepted as its value.
  // --null takes no value, so the "s.html" after it is not swallowed.
  Split s = split({"--files-from", "a.txt", "--exclude-vcs", "--files-from=-", "--null", "s.html"});
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.options.filesFrom, (std::vector<std::string>{"a.txt", "-"}));
  EXPECT_TRUE(s.options.excludeVcs);
  EXPECT_TRUE(s.options.null);
  EXPECT_FALSE(s.options.pagesGiven);
  Split none = split({"s.html"});
  EXPECT_TRUE(none.options.filesFrom.empty());
  EXPECT_FALSE(none.options.excludeVcs || none.options.null || none.options.pagesGiven);
}

TEST(SplitLongOptions, ValueTakesTheNextArgumentWhateverItIs) {
  // Each --exclude consumes the word after it, so "--check" becomes a pattern and never sets the
  // flag, and "-r" does not reach rest.
  Split s = split({"--exclude", "--check", "--exclude", "-r", "s.html"});
  ASSERT_TRUE(s.ok);
  EXPECT_FALSE(s.options.check);
  EXPECT_EQ(s.options.excludes, (std::vector<std::string>{"--check", "-r"}));
  EXPECT_EQ(s.rest, (std::vector<std::string>{"mgraft", "s.html"}));
}

TEST(SplitLongOptions, LastJobsCountsAndRepeatedFlagsAreFine) {
  // The values run 8, 2, 007; the last one wins, and its leading zeros are accepted, giving 7.
  Split s = split({"--jobs=8", "--quiet", "--jobs", "2", "--quiet", "--jobs=007"});
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.options.jobs, 7);
  EXPECT_TRUE(s.options.quiet);
}

TEST(SplitLongOptions, RefusesBadOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"unknown", {"--bogus", "s.html"}},
      {"abbreviation", {"--che", "s.html"}},
      {"upper case", {"--Check", "s.html"}},
      {"unknown with value", {"--bogus=1", "s.html"}},
      {"triple dash", {"---check", "s.html"}},
      {"flag with value", {"--check=yes", "s.html"}},
      {"flag with empty value", {"--quiet=", "s.html"}},
      {"exclude without value", {"s.html", "--exclude"}},
      {"exclude with empty value", {"--exclude=", "s.html"}},
      {"exclude with empty next argument", {"--exclude", "", "s.html"}},
      {"jobs without value", {"s.html", "--jobs"}},
      {"jobs zero", {"--jobs=0", "s.html"}},
      {"jobs negative", {"--jobs=-2", "s.html"}},
      {"jobs with plus", {"--jobs=+2", "s.html"}},
      {"jobs not a number", {"--jobs=many", "s.html"}},
      {"jobs with trailing text", {"--jobs=4x", "s.html"}},
      {"jobs with blank", {"--jobs", " 4", "s.html"}},
      {"jobs too big for an int", {"--jobs=2147483648", "s.html"}},
      {"jobs far too big", {"--jobs=99999999999999999999999", "s.html"}},
      {"name with equals but no name", {"--=x", "s.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(split(c.args).ok);
  }
  // The largest accepted count, one below the 2147483648 refused above, so the limit is tested
  // from both sides.
  Split biggest = split({"--jobs=2147483647"});
  ASSERT_TRUE(biggest.ok);
  EXPECT_EQ(biggest.options.jobs, 2147483647);
}

// The one line a refusal gives names what was wrong, GNU style.
TEST(SplitLongOptions, SaysWhatWasWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* why;
  };
  // An unknown option is quoted as typed, with its value: '--chek=3'. A known flag given a value
  // is quoted by name alone: '--check', not '--check=yes'.
  const Case cases[] = {
      {{"--chek", "s.html"}, "unrecognized option '--chek'"},
      {{"--chek=3", "s.html"}, "unrecognized option '--chek=3'"},
      {{"--check=yes", "s.html"}, "option '--check' doesn't allow an argument"},
      {{"--null=", "s.html"}, "option '--null' doesn't allow an argument"},
      {{"--jobs=0", "s.html"}, "--jobs needs a whole number from 1"},
      {{"s.html", "--jobs"}, "--jobs needs a whole number from 1"},
      {{"--exclude=", "s.html"}, "--exclude needs a pattern"},
      {{"s.html", "--files-from"}, "--files-from needs a file name"},
      {{"--files-from=", "s.html"}, "--files-from needs a file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Starts non-empty so that the comparison shows the message was replaced, not appended to or
    // left untouched.
    std::string why = "stale";
    EXPECT_FALSE(split(c.args, &why).ok);
    EXPECT_EQ(why, c.why);
  }
  std::string why = "stale";
  EXPECT_TRUE(split({"--check", "s.html"}, &why).ok);
  // Success clears the message, so a caller may reuse one string for several parses.
  EXPECT_EQ(why, "");
}

TEST(OnCommandLine, FindsTheOptionAloneOrWithAValue) {
  struct Case {
    std::vector<std::string> args;
    bool found;
  };
  const Case cases[] = {
      {{"--check"}, true}, {{"x", "--check=yes"}, true}, {{"--checks"}, false}, {{"-check"}, false},
      {{"--chec"}, false}, {{"--strict"}, false},        {{}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--check");  // the program's name is not looked at
    // No closing null is added here, so the scan has to stop at argc.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    SCOPED_TRACE(args.size());
    EXPECT_EQ(mgraft::onCommandLine(static_cast<int>(argv.size()), argv.data(), "--check"), c.found);
  }
}

TEST(ParseJobsValue, WholeNumbersFromOne) {
  // None of the texts below stands for 5, so a refused value that still wrote to its output would
  // show.
  int jobs = 5;
  for (const char* bad : {"", "0", "-1", "+2", " 2", "2 ", "x", "2147483648"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(mgraft::parseJobsValue(bad, jobs));
    EXPECT_EQ(jobs, 5);
  }
  EXPECT_TRUE(mgraft::parseJobsValue("007", jobs));
  EXPECT_EQ(jobs, 7);
}

TEST(SplitLongOptions, OverwritesEarlierResults) {
  std::vector<std::string> args = {"mgraft", "s.html"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // split() hands the parser fresh objects each time, so this test calls it directly with filled
  // ones: leftovers from an earlier parse must not survive.
  LongOptions options;
  options.check = true;
  options.excludes = {"old"};
  std::vector<std::string> rest = {"stale"};
  ASSERT_TRUE(mgraft::splitLongOptions(2, argv.data(), options, rest));
  EXPECT_FALSE(options.check);
  EXPECT_TRUE(options.excludes.empty());
  EXPECT_EQ(rest, (std::vector<std::string>{"mgraft", "s.html"}));
}

// --help shows the options as they are: the short ones, then every long one
// under its heading, each entry one the parser takes.
TEST(LongOptionHelp, EveryOptionAsTheParserTakesIt) {
  const std::string help = printed([](std::FILE* f) { mgraft::printLongOptionHelp(f); });
  ASSERT_FALSE(help.empty());
  // The loop below relies on this: with a line feed at the very end, find() succeeds for every
  // line and end is never npos.
  ASSERT_EQ(help.back(), '\n');
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < help.size();) {
    std::size_t end = help.find('\n', from);
    lines.push_back(help.substr(from, end - from));
    from = end + 1;
  }
  std::vector<std::string> entries;  // the option words, in order
  // One more than the number of entries seen before the heading, so 0 is left to mean that no
  // heading was found. Three short entries come first, which gives 4.
  std::size_t longHeading = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_LE(lines[i].size(), 79u);
    if (lines[i].rfind("Long options", 0) == 0) longHeading = entries.size() + 1;
    // An entry: three blanks and the option; a text too long for one line
    // goes on below, from the column where the texts start.
    if (lines[i].rfind("   ", 0) != 0) continue;
    if (lines[i][3] == ' ') {
      EXPECT_EQ(lines[i].find_first_not_of(' '), 22u);
      continue;
    }
    // Must stop the test when it fails, since the next check reads columns 20 to 22.
    ASSERT_GT(lines[i].size(), 22u);
    EXPECT_TRUE(lines[i][20] == ' ' && lines[i][21] == ' ' && lines[i][22] != ' ') << "the texts start at column 22";
    // The option's words end at the first double blank, so the single blank inside "-- PAGE..."
    // does not cut it. The longest ones, such as "--exclude=PATTERN", have 17 characters and fill
    // columns 3 to 19, just before the two blanks.
    entries.push_back(lines[i].substr(3, lines[i].find("  ", 3) - 3));
  }
  const std::vector<std::string> expected = {"-i",
                                             "-r",
                                             "#c",
                                             "--check",
                                             "--diff",
                                             "--changed-only",
                                             "--quiet",
                                             "--exclude=PATTERN",
                                             "--exclude-vcs",
                                             "--strict",
                                             "--match-eol",
                                             "--indent",
                                             "--jobs=N",
                                             "--json",
                                             "--files-from=FILE",
                                             "--null",
                                             "--block=C:FILE",
                                             "-- PAGE...",
                                             "--version",
                                             "--help"};
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(longHeading, 4u) << "the long options come under their own heading, after -i, -r and #c";
  for (const std::string& entry : entries) {
    // Short options are not the long parser's business, and "-- PAGE..." is a separator with a
    // placeholder, not an option name.
    if (entry.rfind("--", 0) != 0 || entry == "-- PAGE...") continue;
    SCOPED_TRACE(entry);
    const std::size_t equals = entry.find('=');
    // Each value in the shape its option takes: --block's is a marker character, a colon and a file.
    const std::string value = entry == "--block=C:FILE" ? "1:b.html" : "1";
    // An entry with a value is passed as two words: "--jobs=N" becomes "--jobs" and "1". The "1"
    // serves equally as a count, a pattern and a file name. An entry without an equals sign is
    // passed alone, as a flag.
    EXPECT_TRUE(equals == std::string::npos ? split({entry}).ok : split({entry.substr(0, equals), value}).ok);
  }
  EXPECT_NE(help.find("graftcfg.ini"), std::string::npos);
}

TEST(Version, OneLineWithTheVersion) {
  // The expected text is built from the runtime's own version, so a version change needs no edit
  // here. Comparing the whole output also rules out extra lines.
  EXPECT_EQ(printed([](std::FILE* f) { mgraft::printVersion(f); }),
            std::string("mgraft ") + mg::runtimeVersion() + "\n");
}

}  // namespace
