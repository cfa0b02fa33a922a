// A journal is restored only when it proves itself; each way it can fail to is tried here,
// from both places a run meets journals: the folder's listing (recoverJournal, as the walk
// does) and the opening of the page it belongs to (FileReplacer). A journal refused leaves
// the page exactly as it found it, stays where it is, and the refusal is told.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/env.hpp"
#include "runtime/platform/file_replacer.hpp"
#include "runtime/platform/journal.hpp"
#include "support/interrupted_rewrite.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace platform = mg::platform;
using platform::FileReplacer;
using platform::JournalOutcome;
using testsupport::TempDir;

const std::string kOld = "old content of the page\n";
const std::string kHalf = "new conte";  // a rewrite cut short
const std::string kOther = "another file\n";

// A page rewritten in place and interrupted: site/page.html, with the further names
// site/page.txt and x (one folder up), half-written, and its journal in site/. Beside it
// site/other.html, a file of two names of its own.
struct Interrupted {
  explicit Interrupted(const std::string& recorded = "") {
    EXPECT_TRUE(dir.put("site/page.html", kOld));
    EXPECT_TRUE(testsupport::hardLink(dir.at("site/page.html"), dir.at("site/page.txt")));
    EXPECT_TRUE(testsupport::hardLink(dir.at("site/page.html"), dir.at("x")));
    EXPECT_TRUE(dir.put("site/other.html", kOther));
    EXPECT_TRUE(testsupport::hardLink(dir.at("site/other.html"), dir.at("site/other.txt")));
    journal = testsupport::interruptRewrite(dir.at("site"), "page.html", kHalf, recorded);
  }

  // The journal's name for the file `rel`.
  std::string journalOf(const std::string& rel) const {
    const int fd = platform::openRetrying(platform::kWorkingDirectory, dir.at(rel).c_str(), platform::kReadOnly);
    platform::FileInfo info;
    const bool known = fd >= 0 && platform::os().fileInfo(fd, info) == 0;
    if (fd >= 0) platform::os().close(fd);
    EXPECT_TRUE(known) << rel << ": " << std::strerror(errno);
    return platform::journalNameFor(info);
  }

  TempDir dir;
  std::string journal;
};

// What is done to the interrupted state before a run meets it, and what the run must
// then do.
struct Case {
  const char* name;
  const char* recorded;  // the name the journal records; the page's own when empty
  void (*change)(Interrupted& state);
  JournalOutcome outcome;
  const char* opened;  // the name whose opening meets the journal
};

// Gives `from` the name `to` in the same folder, replacing what was there.
void rename(const TempDir& dir, const std::string& from, const std::string& to) {
  const int site = platform::openRetrying(platform::kWorkingDirectory, dir.at("site").c_str(),
                                          platform::kReadOnly | platform::kDirectory);
  ASSERT_GE(site, 0);
  EXPECT_EQ(platform::os().renameAt(site, from.c_str(), site, to.c_str()), 0) << std::strerror(errno);
  platform::os().close(site);
}

void leaveAlone(Interrupted&) {}

// One byte of the saved old content is not what was saved.
void damageTheSavedBytes(Interrupted& s) {
  std::string bytes = s.dir.get("site/" + s.journal);
  ASSERT_FALSE(bytes.empty());
  bytes.back() = static_cast<char>(bytes.back() ^ 0x20);
  ASSERT_TRUE(testsupport::writeBytes(s.dir.at("site/" + s.journal), bytes));
}

// The page's name now stands for a new file; the page itself keeps its other names.
void replaceThePage(Interrupted& s) {
  ASSERT_TRUE(s.dir.put("site/new.html", kOther));
  rename(s.dir, "new.html", "page.html");
}

// The journal bears the name of another file's journal.
void renameTheJournal(Interrupted& s) {
  const std::string other = s.journalOf("site/other.html");
  ASSERT_NE(other, s.journal);
  rename(s.dir, s.journal, other);
  s.journal = other;
}

// Runs the case through both entry points and checks what stays.
void expectOutcome(const Case& c) {
  for (bool fromListing : {true, false}) {
    SCOPED_TRACE(fromListing ? "met in the folder's listing" : "met when the page is opened");
    Interrupted s(c.recorded);
    ASSERT_FALSE(s.journal.empty());
    c.change(s);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string journal = s.journal;
    const std::string pageAfterChange = s.dir.get("site/page.html");
    std::string reason;
    bool restored;
    if (fromListing) {
      const int site = platform::openRetrying(platform::kWorkingDirectory, s.dir.at("site").c_str(),
                                              platform::kReadOnly | platform::kDirectory);
      ASSERT_GE(site, 0);
      std::string recorded;
      const JournalOutcome outcome = platform::recoverJournal(site, journal, recorded, reason);
      platform::os().close(site);
      EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(c.outcome)) << reason;
      restored = outcome == JournalOutcome::restored;
    } else {
      FileReplacer out;
      const bool opened = out.examine(s.dir.at(std::string("site/") + c.opened).c_str());
      reason = out.reason();
      restored = opened && out.restoredFromJournal();
      EXPECT_EQ(opened, c.outcome == JournalOutcome::restored) << reason;
      if (!opened) {
        EXPECT_NE(reason.find("its journal " + journal + " was left alone"), std::string::npos) << reason;
      }
    }
    const std::vector<std::string> names = testsupport::namesIn(s.dir.at("site"));
    const bool journalStays = std::find(names.begin(), names.end(), journal) != names.end();
    if (c.outcome == JournalOutcome::restored) {
      EXPECT_TRUE(restored);
      EXPECT_EQ(s.dir.get("site/page.txt"), kOld);
      EXPECT_FALSE(journalStays);
      continue;
    }
    EXPECT_FALSE(restored);
    EXPECT_FALSE(reason.empty());
    // Nothing was written: every file is as the change left it, and the journal stays.
    EXPECT_EQ(s.dir.get("site/page.txt"), kHalf);
    EXPECT_EQ(s.dir.get("x"), kHalf);
    EXPECT_EQ(s.dir.get("site/page.html"), pageAfterChange);
    EXPECT_EQ(s.dir.get("site/other.html"), kOther);
    EXPECT_TRUE(journalStays) << journal;
  }
}

TEST(JournalRefusals, AJournalIsRestoredOnlyWhenItProvesItself) {
  const Case cases[] = {
      {"a journal that proves itself", "", leaveAlone, JournalOutcome::restored, "page.html"},
      {"a journal met through another name of its file", "", leaveAlone, JournalOutcome::restored, "page.txt"},
      {"a recorded name outside the journal's folder", "../x", leaveAlone, JournalOutcome::broken, "page.html"},
      {"saved bytes that do not match the checksum", "", damageTheSavedBytes, JournalOutcome::broken, "page.html"},
      {"a recorded name that is another file now", "", replaceThePage, JournalOutcome::mismatch, "page.txt"},
      {"a journal under the name of another file's journal", "", renameTheJournal, JournalOutcome::broken,
       "other.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectOutcome(c);
  }
}

#ifndef _WIN32
// The journal belongs to someone else, who could have written anything into it.
void giveTheJournalAway(Interrupted& s) {
  ASSERT_EQ(::chown(s.dir.at("site/" + s.journal).c_str(), 65534, 65534), 0) << std::strerror(errno);
}
#endif

TEST(JournalRefusals, AJournalOfAnotherUserIsLeftAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "giving a file to another user takes a second account, which the Windows tests do not have";
#else
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  expectOutcome({"a journal of another user", "", giveTheJournalAway, JournalOutcome::foreign, "page.html"});
#endif
}

}  // namespace
