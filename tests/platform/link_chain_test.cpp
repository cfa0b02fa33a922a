// A page that is a chain of symbolic links is followed only when every link of the chain
// and the file at its end have one owner: a link of one user that leads through a link of
// another user hands the write to whoever owns the second link's text. Each owner is
// changed in turn; a chain refused leaves every file as it was and nothing beside them.
// The walk never enters a link to a folder, on Windows too, where the links are the host's.
#include "runtime/platform/file_replacer.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/host_system.hpp"
#include "support/temp_dir.hpp"
#include "tool/tool_harness.hpp"

namespace {

using mg::platform::FileReplacer;
using testsupport::TempDir;

#ifndef _WIN32
constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;

// Gives the name itself (a link is not followed) to `user`.
void giveTo(const std::string& path, uid_t user) {
  ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path << ": " << std::strerror(errno);
}

bool isLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
#endif

TEST(LinkChain, FollowedOnlyWhenEveryLinkAndTheFileHaveOneOwner) {
#ifdef _WIN32
  GTEST_SKIP() << "files have no single owner on Windows, and Wine shows a link to a file as the file itself";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "links and files of two owners need root to make";
  // site/page.html -> ../hops/one.html -> two.html -> ../store/real.html
  struct Case {
    const char* name;
    uid_t page, one, two, file;
    bool followed;
  };
  const Case cases[] = {
      {"every part root's", kRoot, kRoot, kRoot, kRoot, true},
      {"every part one user's", kNobody, kNobody, kNobody, kNobody, true},
      {"the file of another owner", kRoot, kRoot, kRoot, kNobody, false},
      {"the first hop of another owner, who owns the rest", kRoot, kNobody, kNobody, kNobody, false},
      {"a hop inside the chain of another owner", kRoot, kRoot, kNobody, kNobody, false},
      {"the user's page through a hop and a file of root's", kNobody, kRoot, kRoot, kRoot, false},
      {"the user's page through one hop of root's", kNobody, kNobody, kRoot, kNobody, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.mkdirs("site"));
    ASSERT_TRUE(dir.mkdirs("hops"));
    ASSERT_TRUE(dir.put("store/real.html", "old"));
    ASSERT_EQ(::symlink("../hops/one.html", dir.at("site/page.html").c_str()), 0);
    ASSERT_EQ(::symlink("two.html", dir.at("hops/one.html").c_str()), 0);
    ASSERT_EQ(::symlink("../store/real.html", dir.at("hops/two.html").c_str()), 0);
    giveTo(dir.at("site/page.html"), c.page);
    giveTo(dir.at("hops/one.html"), c.one);
    giveTo(dir.at("hops/two.html"), c.two);
    giveTo(dir.at("store/real.html"), c.file);

    FileReplacer out;
    const bool written = out.begin(dir.at("site/page.html").c_str()) && out.write("new", 3) && out.commit();
    if (c.followed) {
      EXPECT_TRUE(written) << out.reason();
      EXPECT_EQ(dir.get("store/real.html"), "new");
    } else {
      EXPECT_FALSE(written);
      EXPECT_EQ(out.problem(), FileReplacer::Problem::otherOwner);
      EXPECT_EQ(out.reason(), "link to a file of another owner");
      EXPECT_EQ(dir.get("store/real.html"), "old");
    }
    EXPECT_TRUE(isLink(dir.at("site/page.html")));
    EXPECT_TRUE(isLink(dir.at("hops/one.html")));
    EXPECT_TRUE(isLink(dir.at("hops/two.html")));
    EXPECT_EQ(testsupport::namesIn(dir.at("site")), std::vector<std::string>{"page.html"});
    EXPECT_EQ(testsupport::namesIn(dir.at("hops")), (std::vector<std::string>{"one.html", "two.html"}));
    EXPECT_EQ(testsupport::namesIn(dir.at("store")), std::vector<std::string>{"real.html"});
  }
#endif
}

// Links to folders, up the tree, to its root and across it, are passed over: only the real
// folder is walked, once.
TEST(LinkChain, LinksToFoldersAreNotEnteredByTheWalk) {
  const std::string block = "<!--XSTARTX-->\nnew\n<!--XENDX-->\n";
  TempDir dir;
  ASSERT_TRUE(dir.put("s.html", block));
  ASSERT_TRUE(dir.put("sub/t.html", "<!--XSTARTX-->\nold\n<!--XENDX-->\n"));
  struct Link {
    std::string target;
    const char* name;
  };
  const Link links[] = {{"..", "sub/up"}, {testsupport::hostTarget(dir.path()), "sub/root"}, {"sub", "again"}};
  for (const Link& link : links) {
    std::string why;
    if (!testsupport::makeSymlink(dir, link.target, link.name, &why)) GTEST_SKIP() << why;
  }
  const tooltest::RunResult r = tooltest::runTool(dir.path(), {"-r", "s.html"});
  EXPECT_EQ(r.out, tooltest::kDefaultExtensions + tooltest::header(dir.path()) + tooltest::header(dir.at("sub")) +
                       "t.html updated\n1 files updated...\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.get("sub/t.html"), block);
}

// A folder met a second time through a mount of the tree inside itself is entered once.
TEST(LinkChain, FolderReachedTwiceIsEnteredOnce) {
  const std::string block = "<!--XSTARTX-->\nnew\n<!--XENDX-->\n";
  TempDir dir;
  ASSERT_TRUE(dir.put("site/s.html", block));
  ASSERT_TRUE(dir.put("site/sub/t.html", "<!--XSTARTX-->\nold\n<!--XENDX-->\n"));
  testsupport::BindMount loop(dir, "site", "site/sub/loop");
  if (!loop.mounted()) GTEST_SKIP() << loop.error();
  const tooltest::RunResult r = tooltest::runTool(dir.at("site"), {"-r", "s.html"});
  EXPECT_EQ(r.out, tooltest::kDefaultExtensions + tooltest::header(dir.at("site")) +
                       tooltest::header(dir.at("site/sub")) + "t.html updated\n1 files updated...\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
