/*
 * Checks that files are told apart by an identity read from the system and not by the text of
 * their paths. The same tests cover what a failed read reports and leaves untouched, and the check
 * for entering a directory.
 */
#include "runtime/platform/file_identity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.hpp"

namespace {

using mg::platform::FileIdentity;
using mg::platform::readFileIdentity;
using mg::platform::sameFile;

TEST(FileIdentity, TellsFilesLinksAndDirectoriesApart) {
  testsupport::TempDir dir;
  dir.put("sub/page.html", "12345");
  FileIdentity sub, page, viaDots;
  ASSERT_TRUE(readFileIdentity(dir.at("sub").c_str(), sub).ok());
  ASSERT_TRUE(readFileIdentity(dir.at("sub/page.html").c_str(), page).ok());
  // Another spelling of the same folder: the path texts differ, the identities must not.
  ASSERT_TRUE(readFileIdentity(dir.at("sub/../sub").c_str(), viaDots).ok());
  EXPECT_TRUE(sub.directory);
  EXPECT_TRUE(sameFile(sub, viaDots));
  EXPECT_FALSE(sameFile(sub, page));
#ifndef _WIN32
  // A link is the folder it leads to, unless asked about itself.
  ASSERT_EQ(::symlink("sub", dir.at("link").c_str()), 0);
  FileIdentity viaLink, linkItself;
  ASSERT_TRUE(readFileIdentity(dir.at("link").c_str(), viaLink).ok());
  // The false turns off following the link; the call above leaves the argument out and follows it.
  ASSERT_TRUE(readFileIdentity(dir.at("link").c_str(), linkItself, false).ok());
  EXPECT_TRUE(sameFile(sub, viaLink));
  EXPECT_TRUE(linkItself.link);
  EXPECT_FALSE(linkItself.directory);
  EXPECT_FALSE(sameFile(sub, linkItself));
#endif
  EXPECT_EQ(page.size, 5);

  // Filled with known values first: the inode of 8 still found at the end shows that a failed read
  // leaves its output alone.
  FileIdentity untouched{7, 8, 9, false, false};
  const mg::platform::Status status = readFileIdentity(dir.at("missing").c_str(), untouched);
  EXPECT_EQ(status.code(), ENOENT);
  EXPECT_EQ(status.message(), "cannot examine '" + dir.at("missing") + "': No such file or directory");
  EXPECT_EQ(untouched.inode, 8u);
}

TEST(FileIdentity, DirectoryAccess) {
  testsupport::TempDir dir;
  dir.mkdirs("open");
  EXPECT_TRUE(mg::platform::checkDirectoryAccess(dir.at("open").c_str()).ok());
  const mg::platform::Status missing = mg::platform::checkDirectoryAccess(dir.at("missing").c_str());
  EXPECT_EQ(missing.code(), ENOENT);
  EXPECT_EQ(missing.message(), "cannot enter directory '" + dir.at("missing") + "': No such file or directory");
}

}  // namespace
