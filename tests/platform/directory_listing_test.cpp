/*
 * Checks that a directory listing is a sorted snapshot: built from given names or opened on a real
 * folder, it puts "." and ".." first and hands out its names through next() until that returns
 * null. A failed open is checked for its null result and for the status it fills.
 */
#include "runtime/platform/directory_listing.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

using mg::platform::DirectoryListing;
using Names = std::vector<std::string>;

// Reads from the current position to the end and leaves the listing there, so a second call gives
// nothing unless rewind() comes between.
Names drain(DirectoryListing& listing) {
  Names out;
  while (const std::string* name = listing.next()) out.push_back(*name);
  return out;
}

TEST(DirectoryListingTest, OrdersNamesDotsFirstThenBytes) {
  struct Case {
    const char* what;
    Names given;
    Names expected;
  };
  // A plain byte sort would put " sp" (0x20), "!x" (0x21) and "-a" (0x2d) before "." (0x2e), so
  // the dots need a rule of their own. Bytes compare as unsigned: as signed values 0xc3 and 0xff
  // would come before "z".
  const Case cases[] = {
      {"names below '.' still follow the dots",
       {"b", "..", "!x", "-a", ".", " sp"},
       {".", "..", " sp", "!x", "-a", "b"}},
      {"hidden names and upper case sort by bytes",
       {"a", ".hidden", "B", ".", "..", "_u"},
       {".", "..", ".hidden", "B", "_u", "a"}},
      {"bytes from 0x80 up sort after ASCII",
       {"\xc3\xa9t\xc3\xa9", "z", ".", "..", "\xff"},
       {".", "..", "z", "\xc3\xa9t\xc3\xa9", "\xff"}},
      {"prefixes come first", {"ab", "a", "abc", ".", ".."}, {".", "..", "a", "ab", "abc"}},
      {"missing dots are added", {"x"}, {".", "..", "x"}},
      {"an empty directory still has its dots", {}, {".", ".."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirectoryListing listing(c.given);
    EXPECT_EQ(listing.names(), c.expected);
    EXPECT_EQ(drain(listing), c.expected);
  }
}

TEST(DirectoryListingTest, IsASnapshotThatRewinds) {
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.ok());
  dir.put("b.htm", "b");
  dir.put(".hidden", "");
  dir.mkdirs("sub");

  std::unique_ptr<DirectoryListing> listing = DirectoryListing::open(dir.path().c_str());
  ASSERT_NE(listing, nullptr);
  // This name must appear in neither pass: rewind() goes back over the names already read and does
  // not read the folder again.
  dir.put("a.htm", "created after the open");
  const Names expected = {".", "..", ".hidden", "b.htm", "sub"};
  EXPECT_EQ(drain(*listing), expected);
  EXPECT_EQ(listing->next(), nullptr) << "an exhausted listing stays exhausted";
  listing->rewind();
  EXPECT_EQ(drain(*listing), expected);
}

TEST(DirectoryListingTest, NoListingForWhatCannotBeListed) {
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.ok());
  dir.put("file", "x");
  struct Case {
    std::string path;
    int error;
  };
  // A regular file gives ENOTDIR both as the path itself and as a folder part of it, as in
  // "file/below".
  const Case cases[] = {
      {"", ENOENT}, {dir.at("missing"), ENOENT}, {dir.at("file"), ENOTDIR}, {dir.at("file/below"), ENOTDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    mg::platform::Status status;
    EXPECT_EQ(DirectoryListing::open(c.path.c_str(), &status), nullptr);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code(), c.error);
    EXPECT_EQ(status.message(), "cannot list directory '" + c.path + "': " + std::strerror(c.error));
  }
}

}  // namespace
