// Properties of whole runs over random small trees, each tree made from a seed: a second
// run changes nothing, --check right after a run finds nothing out of date, --diff applied
// with patch -p1 gives the pages the real run wrote (in trees without links), and one worker and eight give the same output and pages.
//
// MG_PROPERTY_CASES sets the number of trees (a longer CI step runs more), MG_PROPERTY_SEED
// the first seed; a failure names the seed of its tree.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tool/tool_harness.hpp"

namespace {

#ifndef _WIN32

using tooltest::RunResult;
using tooltest::runTool;
using tooltest::TempDir;

struct Tree {
  std::map<std::string, std::string> files;  // relative path -> bytes (the source "s.txt" among them)
  std::map<std::string, std::string> links;  // relative path -> link text
  std::vector<std::string> options;          // the command line, the source last
  bool prepend = false;
};

// Bytes biased towards what the block rules decide on: markers, line ends,
// byte-order marks, indentation, zero bytes and lines around 65,535 bytes.
std::string randomText(std::mt19937& rng, bool source) {
  static const char* const kTokens[] = {
      "<!--XSTARTX-->", "<!--XENDX-->", "<!--XSTART1-->", "\n",  "\r\n", "\n", "\r", "  ", "\t",
      "\xEF\xBB\xBF",   "<p>text</p>",  "word",           "<a>", "\n\n", "\n", " ",  "x",  "<!--XSTART"};
  std::uniform_int_distribution<int> count(0, 24);
  std::uniform_int_distribution<std::size_t> token(0, std::size(kTokens) - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::string text;
  if (percent(rng) < 15) text += "\xEF\xBB\xBF";
  if (source && percent(rng) < 85) text += "<!--XSTARTX-->\n<nav>" + std::to_string(rng() % 1000) + "</nav>\n";
  const int n = count(rng);
  for (int i = 0; i < n; ++i) {
    text += kTokens[token(rng)];
    if (percent(rng) < 3) text += std::string(65530 + rng() % 12, 'L');
  }
  if (source && percent(rng) < 85) text += "<!--XENDX-->" + std::string(percent(rng) < 50 ? "\n" : "");
  if (!source && percent(rng) < 2) text += std::string(1, '\0');
  return text;
}

Tree randomTree(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> percent(0, 99);
  static const char* const kFolders[] = {"", "a/", "a/b/", "c/"};
  static const char* const kNames[] = {"index.html", "p.htm", "q.html", "r.php", "n.txt"};
  Tree tree;
  tree.files["s.txt"] = randomText(rng, true);
  const int folders = 1 + static_cast<int>(rng() % 4);
  const int pages = 1 + static_cast<int>(rng() % 20);
  for (int i = 0; i < pages; ++i) {
    const std::string path =
        std::string(kFolders[rng() % folders]) + std::to_string(i % 7) + kNames[rng() % std::size(kNames)];
    tree.files[path] = randomText(rng, false);
  }
  if (percent(rng) < 15) tree.files["graftcfg.ini"] = "extensions = html,htm,txt\n";
  if (percent(rng) < 25 && tree.files.size() > 2) {
    // A link to a page of the same folder, or of another one.
    auto target = tree.files.begin();
    std::advance(target, 1 + rng() % (tree.files.size() - 1));
    if (target->first != "graftcfg.ini" && target->first != "s.txt" && target->first.find('/') == std::string::npos)
      tree.links["zlink" + std::to_string(rng() % 3) + ".html"] = target->first;
  }
  tree.prepend = percent(rng) < 20;
  if (tree.prepend) tree.options.push_back("-i");
  if (!tree.prepend && percent(rng) < 70) tree.options.push_back("-r");
  if (percent(rng) < 25) tree.options.push_back("--match-eol");
  if (percent(rng) < 25) tree.options.push_back("--indent");
  if (percent(rng) < 10) tree.options.push_back("#1");
  tree.options.push_back("s.txt");
  return tree;
}

void make(const TempDir& dir, const Tree& tree) {
  for (const auto& [rel, bytes] : tree.files) dir.put(rel, bytes);
  for (const auto& [rel, target] : tree.links) ASSERT_EQ(::symlink(target.c_str(), dir.at(rel).c_str()), 0);
}

std::map<std::string, std::string> pages(const TempDir& dir, const Tree& tree) {
  std::map<std::string, std::string> now;
  for (const auto& [rel, bytes] : tree.files) now[rel] = dir.get(rel);
  return now;
}

// The output with the tree's own folder written as "<root>".
std::string rooted(std::string text, const std::string& root) {
  for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at))
    text.replace(at, root.size(), "<root>");
  return text;
}

std::vector<std::string> with(std::vector<std::string> options, const std::string& extra) {
  options.insert(options.begin(), extra);
  return options;
}

bool hasPatch() { return std::system("command -v patch > /dev/null 2>&1") == 0; }

std::string applyPatch(const TempDir& dir, const std::string& diff) {
  TempDir scratch;
  scratch.put("in.diff", diff);
  const std::string line = "cd '" + dir.path() + "' && patch -p1 -s --no-backup-if-mismatch < '" +
                           scratch.at("in.diff") + "' > '" + scratch.at("log") + "' 2>&1";
  return std::system(line.c_str()) == 0 ? "" : scratch.get("log");
}

int caseCount() {
  const char* given = std::getenv("MG_PROPERTY_CASES");
  return given != nullptr ? std::atoi(given) : 250;
}

unsigned firstSeed() {
  const char* given = std::getenv("MG_PROPERTY_SEED");
  return given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 20270103u;
}

TEST(PageProperties, RandomTrees) {
  const bool patch = hasPatch();
  const int cases = caseCount();
  for (int i = 0; i < cases; ++i) {
    const unsigned seed = firstSeed() + static_cast<unsigned>(i);
    SCOPED_TRACE("MG_PROPERTY_SEED=" + std::to_string(seed) + " MG_PROPERTY_CASES=1");
    const Tree tree = randomTree(seed);

    TempDir one;
    make(one, tree);
    const RunResult first = runTool(one.path(), with(tree.options, "--jobs=1"));
    const auto written = pages(one, tree);

    // One worker and eight agree on every line and every byte.
    TempDir eight;
    make(eight, tree);
    const RunResult many = runTool(eight.path(), with(tree.options, "--jobs=8"));
    EXPECT_EQ(rooted(many.out, eight.path()), rooted(first.out, one.path()));
    EXPECT_EQ(many.status, first.status);
    EXPECT_EQ(pages(eight, tree), written);

    if (!tree.prepend) {
      // Prepend mode puts the source in front on every run, as it always did.
      const RunResult second = runTool(one.path(), tree.options);
      EXPECT_EQ(pages(one, tree), written) << "a second run changed pages";
      const RunResult check = runTool(one.path(), with(tree.options, "--check"));
      EXPECT_EQ(check.out.find(" out of date\n"), std::string::npos) << check.out;
    }

    // patch refuses to write through a link: trees with links are left out here.
    if (!patch || !tree.links.empty()) continue;
    TempDir diffed;
    make(diffed, tree);
    const RunResult diff = runTool(diffed.path(), with(tree.options, "--diff"));
    EXPECT_EQ(diff.status, first.status);
    if (!diff.out.empty()) {
      EXPECT_EQ(applyPatch(diffed, diff.out), "") << diff.out.substr(0, 2000);
    }
    EXPECT_EQ(pages(diffed, tree), written);
    if (testing::Test::HasFailure()) break;  // one tree's failure is enough to read
  }
}

#endif

}  // namespace
