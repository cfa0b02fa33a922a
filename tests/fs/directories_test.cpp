/*
 * Runs the directory functions against a real temporary directory: listings, existence tests,
 * maintenance calls and the working directory. The fixture fills that directory anew for each
 * test, so changes do not carry over from one test to another, though the rows of one table may
 * build on each other. namesOf and drain turn the two ways of listing, an Array and a
 * DirectoryListing, into the same vector, so both are held to one expected order. The working
 * directory belongs to the whole process, so tests that change it create a CwdGuard first.
 */
#include "runtime/fs/directories.hpp"
#include "runtime/arrays/array.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

using Names = std::vector<std::string>;
using testsupport::kSeparator;

// Besides collecting the names, checks that each is a text under its own position as key. EXPECT
// is used because ASSERT cannot stand in a function that returns a value.
Names namesOf(const mg::Array& array) {
  Names out;
  for (int32_t i = 0; i < array.size(); ++i) {
    EXPECT_EQ(array.at(i).kind(), mg::Kind::text);
    EXPECT_EQ(array.keyAt(i), std::to_string(i).c_str());
    out.emplace_back(array.at(i).toChars());
  }
  return out;
}

// An empty Text marks the end, which works because no entry has an empty name. The listing is left
// exhausted, so a second drain needs rewindDir first.
Names drain(mg::DirectoryListing* listing) {
  Names out;
  for (mg::Text name = mg::readDir(listing); !name.isEmpty(); name = mg::readDir(listing)) {
    out.emplace_back(name.chars());
  }
  return out;
}

class DirectoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    dir_.put("b.htm", "b");
    dir_.put("A.htm", "a");
    dir_.put(".hidden", "");
    dir_.put("-dash", "");
    dir_.mkdirs("sub");
  }
  std::string at(const std::string& rel) const { return dir_.at(rel); }
  testsupport::TempDir dir_;
  // "." and ".." come ahead of the sorted rest: '-' (45) is below '.' (46), so a plain byte sort
  // of all the names would put "-dash" first.
  const Names expected_ = {".", "..", "-dash", ".hidden", "A.htm", "b.htm", "sub"};
};

// A missing path, a plain file and an empty path all give an empty Array, while an empty directory
// still gives "." and "..". So a size of 0 means that nothing could be listed.
TEST_F(DirectoriesTest, DirectoryNamesInListingOrder) {
  struct Case {
    std::string path;
    Names expected;
  };
  const Case cases[] = {
      {dir_.path(), expected_}, {at("sub"), {".", ".."}}, {at("missing"), {}}, {at("b.htm"), {}}, {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    mg::Array names = mg::directoryNames(c.path.c_str());
    EXPECT_EQ(namesOf(names), c.expected);
    EXPECT_EQ(names.nextKey(), static_cast<int32_t>(c.expected.size()));
  }
}

TEST_F(DirectoriesTest, ListingWalksRewindsAndIgnoresLaterChanges) {
  mg::DirectoryListing* listing = mg::openDir(dir_.path().c_str());
  ASSERT_NE(listing, nullptr);
  ASSERT_TRUE(mg::renamePath(at("b.htm").c_str(), at("0-renamed.htm").c_str()));
  dir_.put("new.htm", "");
  EXPECT_EQ(drain(listing), expected_);
  EXPECT_TRUE(mg::readDir(listing).isEmpty()) << "an exhausted listing stays exhausted";
  mg::rewindDir(listing);
  EXPECT_EQ(drain(listing), expected_);
  testing::internal::CaptureStdout();
  mg::closeDir(listing);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(DirectoriesTest, NullListingReadsEmptyAndCloseReports) {
  const std::string paths[] = {"", at("missing"), at("b.htm")};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    mg::DirectoryListing* listing = mg::openDir(path.c_str());
    EXPECT_EQ(listing, nullptr);
    EXPECT_TRUE(mg::readDir(listing).isEmpty());
    // Must do nothing on null; of the calls here only closeDir reports the null listing, and it
    // does so on standard output.
    mg::rewindDir(listing);
    testing::internal::CaptureStdout();
    mg::closeDir(listing);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to close directory\n");
  }
}

TEST_F(DirectoriesTest, ExistenceTests) {
  struct Case {
    std::string path;
    bool exists;
    bool isDir;
  };
  std::vector<Case> cases = {
      {at("b.htm"), true, false},
      {at("sub"), true, true},
      {at("missing"), false, false},
      {"", false, false},
  };
#ifndef _WIN32
  // A link counts as what it leads to; a dangling one as nothing.
  ASSERT_EQ(::symlink("sub", at("to-dir").c_str()), 0);
  // A link target is resolved from the directory that holds the link, so the bare name works
  // whatever the working directory is.
  ASSERT_EQ(::symlink("missing", at("dangling").c_str()), 0);
  cases.push_back({at("to-dir"), true, true});
  cases.push_back({at("dangling"), false, false});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(mg::pathExists(c.path.c_str()), c.exists);
    EXPECT_EQ(mg::dirExists(c.path.c_str()), c.isDir);
  }
}

TEST_F(DirectoriesTest, MaintenanceCallsTellSuccessAndFailure) {
  struct Case {
    const char* what;
    bool (*call)(const testsupport::TempDir&);
    bool expected;
    const char* thereAfter;  // a path that must exist afterwards, or null
    const char* goneAfter;   // a path that must not exist afterwards, or null
  };
  // The rows run in order on one directory and build on each other: "make it again" needs the
  // "made" of the first row, and "rename a missing file" relies on b.htm having become c.htm. A
  // new row has to fit the state left by those above it.
  const Case cases[] = {
      {"make a directory", [](const auto& d) { return mg::makeDir(d.at("made").c_str()); }, true, "made", nullptr},
      {"make it again", [](const auto& d) { return mg::makeDir(d.at("made").c_str()); }, false, "made", nullptr},
      {"make below a missing one", [](const auto& d) { return mg::makeDir(d.at("no/made").c_str()); }, false, nullptr,
       "no"},
      {"remove an empty directory", [](const auto& d) { return mg::removeDir(d.at("made").c_str()); }, true, nullptr,
       "made"},
      {"remove a full directory", [](const auto& d) { return mg::removeDir(d.path().c_str()); }, false, "b.htm",
       nullptr},
      {"remove a file as a directory", [](const auto& d) { return mg::removeDir(d.at("b.htm").c_str()); }, false,
       "b.htm", nullptr},
      {"rename a file", [](const auto& d) { return mg::renamePath(d.at("b.htm").c_str(), d.at("c.htm").c_str()); },
       true, "c.htm", "b.htm"},
      {"rename a directory", [](const auto& d) { return mg::renamePath(d.at("sub").c_str(), d.at("sub2").c_str()); },
       true, "sub2", "sub"},
      {"rename a missing file", [](const auto& d) { return mg::renamePath(d.at("b.htm").c_str(), d.at("x").c_str()); },
       false, nullptr, "x"},
      {"remove a file", [](const auto& d) { return mg::removeFile(d.at("c.htm").c_str()); }, true, nullptr, "c.htm"},
      {"remove a missing file", [](const auto& d) { return mg::removeFile(d.at("c.htm").c_str()); }, false, nullptr,
       nullptr},
      {"remove a directory as a file", [](const auto& d) { return mg::removeFile(d.at("sub2").c_str()); }, false,
       "sub2", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(dir_), c.expected);
    if (c.thereAfter != nullptr) {
      // Asks the system directly, so a wrong return value and a wrong effect on the disk are told
      // apart.
      EXPECT_EQ(::access(at(c.thereAfter).c_str(), F_OK), 0);
    }
    if (c.goneAfter != nullptr) {
      EXPECT_NE(::access(at(c.goneAfter).c_str(), F_OK), 0);
    }
  }
}

TEST_F(DirectoriesTest, ChangeDirMovesRelativePaths) {
  // Created before the first changeDir, so its destructor runs on every way out, a failed ASSERT
  // included, and before that of the member dir_.
  testsupport::CwdGuard guard;
  ASSERT_TRUE(mg::changeDir(dir_.path().c_str()));
  // Read back instead of taken from dir_.path(), since the system may spell the same directory
  // differently, for example when the path leads through a link.
  const mg::Text top = mg::currentDir();
  ASSERT_FALSE(top.isEmpty());
  EXPECT_TRUE(mg::changeDir("sub"));
  EXPECT_EQ(mg::currentDir(), mg::Text(top, (kSeparator + std::string("sub")).c_str()));
  EXPECT_TRUE(mg::changeDir(".."));
  EXPECT_EQ(mg::currentDir(), top);
  EXPECT_FALSE(mg::changeDir("b.htm"));
  EXPECT_FALSE(mg::changeDir("missing"));
  EXPECT_FALSE(mg::changeDir(""));
  EXPECT_EQ(mg::currentDir(), top) << "a failed change leaves the working directory";
  EXPECT_EQ(namesOf(mg::directoryNames(".")), expected_);
}

TEST_F(DirectoriesTest, CurrentDirGivesAPathOfAnyLength) {
#ifdef _WIN32
  // Windows holds a working directory of at most MAX_PATH characters: a longer one is
  // refused, by its length.
  {
    testsupport::CwdGuard guard;
    ASSERT_TRUE(mg::changeDir(dir_.path().c_str()));
    // Two such steps come to over 400 characters, beyond the 260 of MAX_PATH, while one still fits
    // if the temporary path is short.
    const std::string step(200, 'd');
    ASSERT_TRUE(mg::makeDir(step.c_str()));
    ASSERT_TRUE(mg::changeDir(step.c_str()));
    ASSERT_TRUE(mg::makeDir(step.c_str()));
    EXPECT_FALSE(mg::changeDir(step.c_str()));
    // errno must be looked at before another call can change it.
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_EQ(std::string(mg::currentDir().chars()), dir_.path() + kSeparator + step);
  }
  GTEST_SKIP() << "Windows limits the working directory to MAX_PATH characters";
#endif
  testsupport::CwdGuard guard;
  ASSERT_TRUE(mg::changeDir(dir_.path().c_str()));
  std::string expected = mg::currentDir().chars();
  // Each step is short enough for the system, the whole path far longer than
  // one page, which the system call alone cannot give.
  const std::string step(200, 'd');
  const int steps = 30;
  for (int i = 0; i < steps; ++i) {
    ASSERT_TRUE(mg::makeDir(step.c_str())) << "step " << i << ", " << expected.size() << " characters";
    ASSERT_TRUE(mg::changeDir(step.c_str())) << "step " << i << ", " << expected.size() << " characters";
    expected += kSeparator + step;
  }
  // Thirty steps of 200 characters and a separator add 30 * 201 = 6030 to the starting path.
  ASSERT_GT(expected.size(), 6000u);
  const mg::Text got = mg::currentDir();
  EXPECT_EQ(got.length(), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(std::string(got.chars()), expected);
}

TEST_F(DirectoriesTest, CurrentDirIsEmptyWhenTheDirectoryIsGone) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps the working directory open, so it cannot be removed";
#endif
  testsupport::CwdGuard guard;
  ASSERT_TRUE(mg::changeDir(at("sub").c_str()));
  ASSERT_TRUE(mg::removeDir(at("sub").c_str()));
  // POSIX lets a process remove the directory it stands in; no path is left to report then, and
  // the answer is an empty Text.
  EXPECT_TRUE(mg::currentDir().isEmpty());
}

}  // namespace
