// The POSIX side's one way of turning a `struct stat` into a FileInfo.
#pragma once

#include <sys/stat.h>

#include "runtime/platform/file_info.hpp"

namespace mg::platform {

void copyStat(const struct stat& st, FileInfo& out);

}  // namespace mg::platform
