// DirectoryListing: the entry names of one directory, as a snapshot.
//
// Contract:
// - All names are read when the listing is opened; later changes to the
//   directory do not show, so a file renamed into place during a walk is
//   never listed twice.
// - Every entry is there, "." and ".." and hidden names included. "." and
//   ".." come first, then the other names sorted by their bytes (unsigned),
//   so the order is the same on every machine.
// - Names are bare (no directory part) and never empty.
// - A directory that cannot be listed gives no listing at all (null).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/status.hpp"

namespace mg::platform {

class DirectoryListing {
 public:
  // The listing of the directory at `path`, which is passed to the system
  // unchanged; null when it cannot be listed (empty, missing, not a
  // directory, no permission). `*status` (when given) then receives the
  // failure, its message with the path and the system's reason.
  // REQUIRES: path is not null.
  static std::unique_ptr<DirectoryListing> open(const char* path, Status* status = nullptr);

  // Builds a listing from names already read; puts them into listing order
  // and adds "." and ".." when they are missing.
  explicit DirectoryListing(std::vector<std::string> names);

  // The next name, or null once every name has been given. The pointer stays
  // valid as long as the listing.
  const std::string* next();

  // Starts again at the first name.
  void rewind() { position_ = 0; }

  // Every name, in listing order.
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
  std::size_t position_ = 0;
};

}  // namespace mg::platform
