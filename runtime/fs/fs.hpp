// The file system services in one include: files, directory listings, the
// working directory and path texts.
#pragma once

#include "directories.hpp"
#include "file_status.hpp"
#include "files.hpp"
#include "path_texts.hpp"
