#include "runtime/platform/directory_listing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scratch_dir.hpp"

namespace {

using mg::platform::DirectoryListing;
using Names = std::vector<std::string>;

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
  fstest::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  dir.write("b.htm", "b");
  dir.write(".hidden", "");
  dir.mkdir("sub");

  std::unique_ptr<DirectoryListing> listing = DirectoryListing::open(dir.path().c_str());
  ASSERT_NE(listing, nullptr);
  dir.write("a.htm", "created after the open");
  const Names expected = {".", "..", ".hidden", "b.htm", "sub"};
  EXPECT_EQ(drain(*listing), expected);
  EXPECT_EQ(listing->next(), nullptr) << "an exhausted listing stays exhausted";
  listing->rewind();
  EXPECT_EQ(drain(*listing), expected);
}

TEST(DirectoryListingTest, NoListingForWhatCannotBeListed) {
  fstest::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  dir.write("file", "x");
  struct Case {
    std::string path;
  };
  const Case cases[] = {{""}, {dir.at("missing")}, {dir.at("file")}, {dir.at("file/below")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string reason;
    EXPECT_EQ(DirectoryListing::open(c.path.c_str(), &reason), nullptr);
    EXPECT_NE(reason.find("cannot list directory '" + c.path + "': "), std::string::npos)
        << reason;
  }
}

}  // namespace
