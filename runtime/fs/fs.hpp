// The file system services in one include: files, directory listings, the
// working directory and path texts.
#pragma once

#include "runtime/fs/directories.hpp"
#include "runtime/fs/file_status.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/fs/path_texts.hpp"
