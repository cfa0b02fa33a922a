// Where files carry attribute bits beside their mode (Windows), a page
// replaced with new content gets the archive bit, so that a backup of the
// changed files takes it; one written again with the same bytes keeps its
// bits as they were. Told through an Env whose files carry the bits a case
// gives, so that the rule is seen on every system.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/env_wrapper.hpp"
#include "runtime/platform/file_info.hpp"
#include "runtime/platform/file_replacer.hpp"
#include "support/temp_dir.hpp"

namespace {

using mg::platform::EnvOverride;
using mg::platform::EnvWrapper;
using mg::platform::FileInfo;
using mg::platform::FileReplacer;
using mg::platform::kArchiveAttribute;
using testsupport::TempDir;

class AttributedFiles : public EnvWrapper {
 public:
  explicit AttributedFiles(std::uint32_t attributes) : attributes_(attributes) {}

  int fileInfo(int fd, FileInfo& out) override {
    const int rc = EnvWrapper::fileInfo(fd, out);
    if (rc == 0 && out.regular()) out.attributes = attributes_;
    return rc;
  }
  int changeAttributes(int fd, std::uint32_t attributes) override {
    given.push_back(attributes);
    return EnvWrapper::changeAttributes(fd, attributes);
  }

  std::vector<std::uint32_t> given;

 private:
  std::uint32_t attributes_;
};

TEST(ArchiveAttribute, SetWhenTheContentChanged) {
  constexpr std::uint32_t kHidden = 0x2;
  constexpr std::uint32_t kNormal = 0x80;  // a file without any other bit
  struct Case {
    std::uint32_t before;
    std::string content;  // over "old"
    std::uint32_t given;
  };
  const Case cases[] = {
      {kNormal, "new", kNormal | kArchiveAttribute},    // same size, other bytes
      {kNormal, "old", kNormal},                        // the same bytes
      {kNormal, "olden", kNormal | kArchiveAttribute},  // longer
      {kHidden, "ol", kHidden | kArchiveAttribute},     // shorter
      {kHidden, "old", kHidden},
      {kArchiveAttribute, "new", kArchiveAttribute},
      {kArchiveAttribute | kHidden, "old", kArchiveAttribute | kHidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " " + c.content);
    TempDir dir;
    dir.put("page.html", "old");
    AttributedFiles env(c.before);
    {
      const EnvOverride inForce(env);
      FileReplacer out;
      ASSERT_TRUE(out.begin(dir.at("page.html").c_str()));
      ASSERT_TRUE(out.write(c.content.data(), c.content.size()));
      ASSERT_TRUE(out.commit()) << out.reason();
    }
    EXPECT_EQ(env.given, (std::vector<std::uint32_t>{c.given}));
    EXPECT_EQ(dir.get("page.html"), c.content);
  }
}

}  // namespace
