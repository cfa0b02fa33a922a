// A journal is live while the rewrite that made it holds it: recovery, from the walk's
// side (recoverJournal) or from a page's (FileReplacer::restoreInterrupted), leaves a
// live journal and its file exactly as they are, and restores the same journal once its
// holder is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/platform/env.hpp"
#include "runtime/platform/file_replacer.hpp"
#include "runtime/platform/journal.hpp"
#include "support/held_folder.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace platform = mg::platform;
using platform::FileReplacer;
using platform::JournalOutcome;
using platform::os;
using testsupport::TempDir;

using Folder = testsupport::HeldFolder;

// The page's old bytes in a journal beside it, as a rewrite in place makes it, still open
// and held; then the page's new bytes, as the rewrite leaves them part of the way.
struct LiveJournal {
  int fd = -1;
  std::string name;
};

LiveJournal journalFor(int dirFd, const char* page, const std::string& newBytes) {
  LiveJournal out;
  const int pageFd = platform::openRetrying(dirFd, page, platform::kReadWrite | platform::kNoFollow);
  EXPECT_GE(pageFd, 0);
  if (pageFd < 0) return out;
  platform::FileInfo info;
  EXPECT_EQ(os().fileInfo(pageFd, info), 0);
  std::vector<char> buffer(4096);
  EXPECT_TRUE(platform::writeJournal(dirFd, page, pageFd, info, buffer.data(), buffer.size(), &out.fd, out.name));
  EXPECT_TRUE(platform::writeAllAt(pageFd, newBytes.data(), newBytes.size(), 0));
  os().close(pageFd);
  return out;
}

TEST(JournalLock, RecoveryLeavesALiveJournalAloneAndRestoresItOnceItsHolderIsGone) {
  const std::string oldBytes = "<p>old old old old</p>\n", halfway = "<p>new n";
  struct Case {
    const char* name;
    bool fromThePage;  // through the page's replacer, else as the walk does
  };
  const Case cases[] = {{"the walk's recovery", false}, {"the page's own recovery", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(dir.put("page.html", oldBytes));
    ASSERT_TRUE(testsupport::hardLink(dir.at("page.html"), dir.at("second.html")));
    const std::string torn = halfway + oldBytes.substr(halfway.size());
    Folder folder(dir.path());
    ASSERT_GE(folder.fd, 0);
    LiveJournal live = journalFor(folder.fd, "page.html", halfway);
    ASSERT_GE(live.fd, 0);

    auto recover = [&](std::string& said) {
      if (c.fromThePage) {
        FileReplacer page;
        const bool opened = page.openAt(folder.fd, "page.html");
        said = page.reason();
        return opened && page.restoredFromJournal() ? JournalOutcome::restored
               : opened                             ? JournalOutcome::live
                                                    : JournalOutcome::failed;
      }
      std::string recorded;
      return platform::recoverJournal(folder.fd, live.name, recorded, said);
    };

    std::string said;
    const JournalOutcome held = recover(said);
    if (c.fromThePage) {
      EXPECT_EQ(held, JournalOutcome::failed);
      EXPECT_EQ(said, "its journal " + live.name + " is in use by another run");
    } else {
      EXPECT_EQ(held, JournalOutcome::live) << said;
    }
    EXPECT_EQ(dir.get("page.html"), torn);
    EXPECT_TRUE(testsupport::exists(dir.at(live.name)));

    // The rewrite died: its lock went with its descriptor, its journal stayed.
    os().close(live.fd);
    EXPECT_EQ(recover(said), JournalOutcome::restored) << said;
    EXPECT_EQ(dir.get("page.html"), oldBytes);
    EXPECT_EQ(dir.get("second.html"), oldBytes);
    EXPECT_FALSE(testsupport::exists(dir.at(live.name)));
  }
}

}  // namespace
