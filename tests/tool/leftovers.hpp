// What a killed run may leave in a folder and whether the next run can tell it its own:
// a named temporary file is removed by the next run only where files take the program's
// mark (extended attributes on POSIX file systems that have them; never on Windows).
#pragma once

#include <string>

#include "runtime/platform/env.hpp"

namespace tooltest {

// True when a file made in `folder` by this process takes the program's mark, as one made
// there by mgraft run as the same user does.
inline bool leftoversProvable(const std::string& folder) {
  namespace platform = mg::platform;
  const int dir =
      platform::openRetrying(platform::kWorkingDirectory, folder.c_str(), platform::kReadOnly | platform::kDirectory);
  if (dir < 0) return false;
  const char* probe = ".mark-probe";
  const int fd =
      platform::openRetrying(dir, probe, platform::kReadWrite | platform::kCreate | platform::kExclusive, 0600);
  bool marked = false;
  if (fd >= 0) {
    marked = platform::os().setMark(fd, "probe") == 0;
    platform::os().close(fd);
    platform::os().unlinkAt(dir, probe);
  }
  platform::os().close(dir);
  return marked;
}

}  // namespace tooltest
