#include "tool/options.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/version.hpp"

namespace {

using mgraft::LongOptions;

struct Split {
  bool ok = false;
  LongOptions options;
  std::vector<std::string> rest;
};

Split split(std::vector<std::string> args) {
  args.insert(args.begin(), "mgraft");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Split s;
  s.ok = mgraft::splitLongOptions(static_cast<int>(args.size()), argv.data(), s.options, s.rest);
  return s;
}

// Everything a stream received, read back from a temporary file.
template <typename Print>
std::string printed(Print print) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return "<no tmpfile>";
  print(f);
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
      // Today's driver refuses these with the usage text; they stay arguments.
      {"lone double dash", {"--", "s.html"}, {"--", "s.html"}},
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
  EXPECT_EQ(o.excludes, (std::vector<std::string>{"a*", "b/c", "x=y"}));
  EXPECT_EQ(s.rest, std::vector<std::string>{"mgraft"});

  Split none = split({"s.html"});
  ASSERT_TRUE(none.ok);
  const LongOptions& d = none.options;
  EXPECT_FALSE(d.check || d.diff || d.changedOnly || d.quiet || d.strict || d.matchEol || d.indent || d.version ||
               d.help);
  EXPECT_EQ(d.jobs, 0);  // as many as the processors
  EXPECT_TRUE(d.excludes.empty());
}

TEST(SplitLongOptions, ValueTakesTheNextArgumentWhateverItIs) {
  Split s = split({"--exclude", "--check", "--exclude", "-r", "s.html"});
  ASSERT_TRUE(s.ok);
  EXPECT_FALSE(s.options.check);
  EXPECT_EQ(s.options.excludes, (std::vector<std::string>{"--check", "-r"}));
  EXPECT_EQ(s.rest, (std::vector<std::string>{"mgraft", "s.html"}));
}

TEST(SplitLongOptions, LastJobsCountsAndRepeatedFlagsAreFine) {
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
  Split biggest = split({"--jobs=2147483647"});
  ASSERT_TRUE(biggest.ok);
  EXPECT_EQ(biggest.options.jobs, 2147483647);
}

TEST(SplitLongOptions, OverwritesEarlierResults) {
  std::vector<std::string> args = {"mgraft", "s.html"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  LongOptions options;
  options.check = true;
  options.excludes = {"old"};
  std::vector<std::string> rest = {"stale"};
  ASSERT_TRUE(mgraft::splitLongOptions(2, argv.data(), options, rest));
  EXPECT_FALSE(options.check);
  EXPECT_TRUE(options.excludes.empty());
  EXPECT_EQ(rest, (std::vector<std::string>{"mgraft", "s.html"}));
}

TEST(MarkerModeOnlyOptions, NamesTheOptionsPrependModeHasNoUseFor) {
  EXPECT_TRUE(
      mgraft::markerModeOnlyOptions(
          split({"--check", "--diff", "--quiet", "--strict", "--exclude=x", "--jobs=2", "--version", "--help"}).options)
          .empty());
  EXPECT_EQ(mgraft::markerModeOnlyOptions(split({"--indent", "--match-eol", "--changed-only"}).options),
            (std::vector<std::string>{"--changed-only", "--match-eol", "--indent"}));
}

TEST(LongOptionHelp, OneLinePerOptionThatTheParserTakes) {
  const std::string help = printed([](std::FILE* f) { mgraft::printLongOptionHelp(f); });
  ASSERT_FALSE(help.empty());
  ASSERT_EQ(help.back(), '\n');
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < help.size();) {
    std::size_t end = help.find('\n', from);
    lines.push_back(help.substr(from, end - from));
    from = end + 1;
  }
  const std::vector<std::string> names = {"--check",   "--diff",   "--changed-only", "--quiet",
                                          "--exclude", "--strict", "--match-eol",    "--indent",
                                          "--jobs",    "--json",   "--version",      "--help"};
  ASSERT_EQ(lines.size(), names.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // The layout of the usage text's option lines: three blanks, the option, its text.
    EXPECT_EQ(lines[i].compare(0, 3 + names[i].size(), "   " + names[i]), 0);
    EXPECT_LE(lines[i].size(), 79u);
    // Each named option is one the parser knows (with its value where it takes one).
    const std::string word = lines[i].substr(3, lines[i].find(' ', 3) - 3);
    const std::size_t equals = word.find('=');
    EXPECT_TRUE(equals == std::string::npos ? split({word}).ok : split({word.substr(0, equals), "1"}).ok);
  }
  EXPECT_NE(help.find("--exclude=PATTERN "), std::string::npos);
  EXPECT_NE(help.find("--jobs=N "), std::string::npos);
}

TEST(Version, OneLineWithTheVersion) {
  EXPECT_EQ(printed([](std::FILE* f) { mgraft::printVersion(f); }),
            std::string("mgraft ") + mg::runtimeVersion() + "\n");
}

}  // namespace
