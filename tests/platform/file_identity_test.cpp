#include "runtime/platform/file_identity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tool/tool_harness.hpp"

namespace {

using mg::platform::FileIdentity;
using mg::platform::readFileIdentity;
using mg::platform::sameFile;

TEST(FileIdentity, TellsFilesLinksAndDirectoriesApart) {
  tooltest::TempDir dir;
  dir.put("sub/page.html", "12345");
  ASSERT_EQ(::symlink("sub", dir.at("link").c_str()), 0);
  FileIdentity sub, viaLink, linkItself, page, viaDots;
  ASSERT_TRUE(readFileIdentity(dir.at("sub").c_str(), sub));
  ASSERT_TRUE(readFileIdentity(dir.at("link").c_str(), viaLink));
  ASSERT_TRUE(readFileIdentity(dir.at("link").c_str(), linkItself, false));
  ASSERT_TRUE(readFileIdentity(dir.at("sub/page.html").c_str(), page));
  ASSERT_TRUE(readFileIdentity(dir.at("sub/../sub").c_str(), viaDots));
  EXPECT_TRUE(sub.directory);
  EXPECT_TRUE(sameFile(sub, viaLink));
  EXPECT_TRUE(sameFile(sub, viaDots));
  EXPECT_TRUE(linkItself.link);
  EXPECT_FALSE(linkItself.directory);
  EXPECT_FALSE(sameFile(sub, linkItself));
  EXPECT_FALSE(sameFile(sub, page));
  EXPECT_EQ(page.size, 5);

  std::string reason;
  FileIdentity untouched{7, 8, 9, false, false};
  EXPECT_FALSE(readFileIdentity(dir.at("missing").c_str(), untouched, true, &reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(untouched.inode, 8u);
}

TEST(FileIdentity, DirectoryAccessProblem) {
  tooltest::TempDir dir;
  dir.mkdirs("open");
  EXPECT_EQ(mg::platform::directoryAccessProblem(dir.at("open").c_str()), "");
  EXPECT_EQ(mg::platform::directoryAccessProblem(dir.at("missing").c_str()), "No such file or directory");
}

}  // namespace
