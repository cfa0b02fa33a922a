// removeLeftover: a killed run's named temporary file is removed only when it proves
// itself the program's own and dead, and anything else under such a name stays.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <functional>
#include <string>

#include "runtime/platform/env.hpp"
#include "runtime/platform/temporary_files.hpp"
#include "support/held_folder.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace platform = mg::platform;
using platform::LeftoverOutcome;
using platform::os;
using testsupport::TempDir;

using Folder = testsupport::HeldFolder;

// Opens `name` of the folder for writing; -1 when it cannot.
int openFile(const Folder& folder, const std::string& name) {
  return platform::openRetrying(folder.fd, name.c_str(), platform::kReadWrite | platform::kNoFollow);
}

// Gives the file the mark of the file `markOf` (itself when empty); false when it cannot.
bool mark(const Folder& folder, const std::string& name, const std::string& markOf = "") {
  const int fd = openFile(folder, name), source = openFile(folder, markOf.empty() ? name : markOf);
  platform::FileInfo info;
  const bool done = fd >= 0 && source >= 0 && os().fileInfo(source, info) == 0 &&
                    os().setMark(fd, platform::temporaryMark(info)) == 0;
  if (fd >= 0) os().close(fd);
  if (source >= 0) os().close(source);
  return done;
}

TEST(Leftovers, OnlyAMarkedUnheldTemporaryFileIsRemoved) {
  TempDir probe;
  ASSERT_TRUE(probe.put(".mg-probeprobepr", "x"));
  {
    Folder folder(probe.path());
    if (!mark(folder, ".mg-probeprobepr"))
      GTEST_SKIP() << "files here take no mark of the program's own, so no leftover is ever removed";
  }
  const std::string name = ".mg-AbCdEfGh-_12";
  ASSERT_TRUE(platform::isTemporaryName(name));
  struct Case {
    const char* what;
    std::function<bool(const TempDir&, const Folder&, int& held)> make;  // false: cannot be made here
    LeftoverOutcome expected;
  };
  const Case cases[] = {
      {"a marked temporary file nobody holds",
       [&](const TempDir& d, const Folder& f, int&) { return d.put(name, "page") && mark(f, name); },
       LeftoverOutcome::removed},
      {"a file of the same name without the mark",
       [&](const TempDir& d, const Folder&, int&) { return d.put(name, "someone's own"); }, LeftoverOutcome::kept},
      {"a marked temporary file a live run holds",
       [&](const TempDir& d, const Folder& f, int& held) {
         if (!d.put(name, "page") || !mark(f, name)) return false;
         held = openFile(f, name);
         return held >= 0 && os().lockFile(held, false) == 0;
       },
       LeftoverOutcome::kept},
      {"a file bearing the mark of another file (a copy)",
       [&](const TempDir& d, const Folder& f, int&) {
         return d.put("original", "page") && d.put(name, "page") && mark(f, name, "original");
       },
       LeftoverOutcome::kept},
      {"a marked file with a second link",
       [&](const TempDir& d, const Folder& f, int&) {
         return d.put(name, "page") && mark(f, name) && testsupport::hardLink(d.at(name), d.at("second"));
       },
       LeftoverOutcome::kept},
      {"a marked file under a name too short",
       [&](const TempDir& d, const Folder& f, int&) { return d.put(".mg-short", "page") && mark(f, ".mg-short"); },
       LeftoverOutcome::kept},
      {"a marked file under a journal's name",
       [&](const TempDir& d, const Folder& f, int&) {
         return d.put(".mg-journal-1a2b", "page") && mark(f, ".mg-journal-1a2b");
       },
       LeftoverOutcome::kept},
#ifndef _WIN32
      {"a FIFO under a temporary name",
       [&](const TempDir& d, const Folder&, int&) { return ::mkfifo(d.at(name).c_str(), 0600) == 0; },
       LeftoverOutcome::kept},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Folder folder(dir.path());
    ASSERT_GE(folder.fd, 0);
    int held = -1;
    ASSERT_TRUE(c.make(dir, folder, held));
    const std::vector<std::string> before = testsupport::namesIn(dir.path());
    for (const std::string& entry : before)
      EXPECT_EQ(
          platform::removeLeftover(folder.fd, entry),
          entry == name || entry == ".mg-short" || entry == ".mg-journal-1a2b" ? c.expected : LeftoverOutcome::kept)
          << entry;
    if (c.expected == LeftoverOutcome::removed) {
      EXPECT_FALSE(testsupport::exists(dir.at(name)));
    } else {
      EXPECT_EQ(testsupport::namesIn(dir.path()), before);
    }
    if (held >= 0) os().close(held);
  }
}

}  // namespace
