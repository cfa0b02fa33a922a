// The state a run killed in the middle of an in-place rewrite leaves: a complete journal
// beside a file with several hard links, and the file itself neither old nor new.
//
// REQUIRES: used inside a running GoogleTest test (failures go through ADD_FAILURE).
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/env.hpp"
#include "runtime/platform/journal.hpp"
#include "support/temp_dir.hpp"

namespace testsupport {

// Saves the current bytes of `folder`/`name` in a journal beside it, recording the name
// `recorded` (the file's own name when empty), then overwrites the file in place with
// `half`. Gives the journal's name; empty, with the test failed, when it could not be made.
inline std::string interruptRewrite(const std::string& folder, const std::string& name, const std::string& half,
                                    const std::string& recorded = "") {
  namespace platform = mg::platform;
  const int dir =
      platform::openRetrying(platform::kWorkingDirectory, folder.c_str(), platform::kReadOnly | platform::kDirectory);
  if (dir < 0) {
    ADD_FAILURE() << "cannot open " << folder << ": " << std::strerror(errno);
    return "";
  }
  const int fd = platform::openRetrying(dir, name.c_str(), platform::kReadOnly | platform::kNoFollow);
  platform::FileInfo info;
  std::vector<char> buffer(1 << 16);
  int journalFd = -1;
  std::string journal;
  const bool made = fd >= 0 && platform::os().fileInfo(fd, info) == 0 &&
                    platform::writeJournal(dir, recorded.empty() ? name : recorded, fd, info, buffer.data(),
                                           buffer.size(), &journalFd, journal);
  const int error = errno;
  if (journalFd >= 0) platform::os().close(journalFd);
  if (fd >= 0) platform::os().close(fd);
  platform::os().close(dir);
  if (!made) {
    ADD_FAILURE() << "cannot write the journal of " << name << ": " << std::strerror(error);
    return "";
  }
  if (!writeBytes(join(folder, name), half)) {
    ADD_FAILURE() << "cannot overwrite " << name << ": " << std::strerror(errno);
    return "";
  }
  return journal;
}

}  // namespace testsupport
