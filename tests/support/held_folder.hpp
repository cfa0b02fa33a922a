// A folder held open by a descriptor for a test's length, as the write path and the walk hold
// theirs: the platform calls that work relative to a folder take `fd`.
#pragma once

#include <string>

#include "runtime/platform/env.hpp"

namespace testsupport {

struct HeldFolder {
  explicit HeldFolder(const std::string& path)
      : fd(mg::platform::openRetrying(mg::platform::kWorkingDirectory, path.c_str(),
                                      mg::platform::kReadOnly | mg::platform::kDirectory)) {}
  ~HeldFolder() {
    if (fd >= 0) mg::platform::os().close(fd);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  int fd;  // -1 when the folder could not be opened
};

}  // namespace testsupport
