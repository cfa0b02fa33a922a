// The walk down a chain of folders deeper than the folders it keeps open: every page of
// every level is updated, the folders beside the chain after the way back up too, and the
// pool prints what one page at a time prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool/tool_harness.hpp"

namespace {

using tooltest::RunResult;
using tooltest::TempDir;

const std::string kSource = "<!--XSTARTX-->\nnew\n<!--XENDX-->\n";
const std::string kOld = "top\n<!--XSTARTX-->\nold\n<!--XENDX-->\n";
const std::string kNew = "top\n<!--XSTARTX-->\nnew\n<!--XENDX-->\n";

// Deeper than the 256 folders the walk keeps open, so that it gives folders back on the
// way down and finds them again on the way up.
constexpr int kDepth = 300;

// d/d/.../d, `level` folders deep ("" for the top).
std::string chain(int level) {
  std::string path;
  for (int i = 0; i < level; ++i) path += i == 0 ? "d" : "/d";
  return path;
}

std::string in(int level, const std::string& name) { return level == 0 ? name : chain(level) + "/" + name; }

// Each level holds a page and the next level; every 50th also a folder "e" beside the chain,
// which the walk enters only after it comes back up from the bottom.
void makeChain(const TempDir& dir) {
  dir.put("s.html", kSource);
  for (int level = 0; level <= kDepth; ++level) {
    dir.put(in(level, "p.html"), kOld);
    if (level % 50 == 0) dir.put(in(level, "e/q.html"), kOld);
  }
}

TEST(WalkDeep, ChainDeeperThanTheFoldersKeptOpen) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"plain", {"-r", "s.html"}}, {"quiet", {"-r", "--quiet", "s.html"}}, {"json", {"-r", "--json", "s.html"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string first;
    for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
      SCOPED_TRACE(jobs);
      TempDir dir;
      makeChain(dir);
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), jobs);
      const RunResult r = tooltest::runTool(dir.path(), args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      for (int level = 0; level <= kDepth; ++level) {
        ASSERT_EQ(dir.get(in(level, "p.html")), kNew) << level;
        if (level % 50 == 0) {
          ASSERT_EQ(dir.get(in(level, "e/q.html")), kNew) << level;
        }
      }
      std::string out = r.out;
      for (std::string::size_type at; (at = out.find(dir.path())) != std::string::npos;)
        out.replace(at, dir.path().size(), "<root>");
      if (first.empty()) {
        first = out;
      } else {
        EXPECT_EQ(out, first);
      }
    }
  }
}

}  // namespace
