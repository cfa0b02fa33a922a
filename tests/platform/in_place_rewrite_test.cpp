// A page with several hard links is rewritten in place, over the very file that was read.
// Between the read and the rewrite someone may write the page through another of its names,
// or put another file under its name: the rewrite then does not go ahead, since it would
// overwrite what it never read. The page and its other names keep what they hold, and
// nothing of the write path's own is left beside them.
#include "runtime/platform/file_replacer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/platform/env.hpp"
#include "support/temp_dir.hpp"

namespace {

using mg::platform::FileReplacer;
using testsupport::TempDir;

TEST(InPlaceRewrite, APageChangedSinceTheReadIsNotOverwritten) {
  struct Case {
    const char* name;
    void (*change)(const TempDir& dir);
    bool written;
    const char* reason;
    const char* page;   // what site/page.html holds afterwards
    const char* other;  // what site/page.txt, the page's other name, holds afterwards
    bool posixOnly;     // Windows lets no one rename over a file held open, so it cannot happen there
  };
  const Case cases[] = {
      {"nothing changed", [](const TempDir&) {}, true, "", "new content", "new content", false},
      {"grown through its other name",
       [](const TempDir& dir) { ASSERT_TRUE(testsupport::writeBytes(dir.at("site/page.txt"), "old content, more")); },
       false, "file changed during the run", "old content, more", "old content, more", false},
      {"cut short through its other name",
       [](const TempDir& dir) { ASSERT_TRUE(testsupport::writeBytes(dir.at("site/page.txt"), "old")); }, false,
       "file changed during the run", "old", "old", false},
      {"another file of the same size under its name",
       [](const TempDir& dir) {
         ASSERT_TRUE(dir.put("site/new.html", "other bytes"));
         const int site = mg::platform::openRetrying(mg::platform::kWorkingDirectory, dir.at("site").c_str(),
                                                     mg::platform::kReadOnly | mg::platform::kDirectory);
         ASSERT_GE(site, 0);
         EXPECT_EQ(mg::platform::os().renameAt(site, "new.html", site, "page.html"), 0);
         mg::platform::os().close(site);
       },
       false, "file replaced during the run", "other bytes", "old content", true},
  };
  for (const Case& c : cases) {
    if (testsupport::kWindows && c.posixOnly) continue;
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.put("site/page.html", "old content"));
    ASSERT_TRUE(testsupport::hardLink(dir.at("site/page.html"), dir.at("site/page.txt")));
    FileReplacer out;
    ASSERT_TRUE(out.begin(dir.at("site/page.html").c_str())) << out.reason();
    ASSERT_TRUE(out.write("new content", 11));
    c.change(dir);
    if (HasFatalFailure()) return;
    EXPECT_EQ(out.commit(), c.written);
    EXPECT_EQ(out.reason(), c.reason);
    out.abandon();
    EXPECT_EQ(dir.get("site/page.html"), c.page);
    EXPECT_EQ(dir.get("site/page.txt"), c.other);
    EXPECT_EQ(testsupport::namesIn(dir.at("site")), (std::vector<std::string>{"page.html", "page.txt"}));
  }
}

}  // namespace
