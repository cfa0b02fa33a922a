#include "runtime/platform/directory_listing.hpp"

#include <algorithm>
#include <utility>

#include "runtime/platform/os.hpp"

namespace mg::platform {

namespace {

// "." first, ".." second, every other name after them by its bytes; a plain
// byte order would put names such as "!x" or "-x" before ".".
int rank(const std::string& name) {
  if (name == ".") return 0;
  if (name == "..") return 1;
  return 2;
}

bool listedBefore(const std::string& a, const std::string& b) {
  const int ra = rank(a);
  const int rb = rank(b);
  if (ra != rb) return ra < rb;
  return a < b;  // std::string compares its bytes as unsigned characters
}

}  // namespace

std::unique_ptr<DirectoryListing> DirectoryListing::open(const char* path, Status* status) {
  std::vector<std::string> names;
  Status read = readDirectoryNames(path, names);
  if (!read.ok()) {
    if (status != nullptr) *status = std::move(read);
    return nullptr;
  }
  return std::make_unique<DirectoryListing>(std::move(names));
}

DirectoryListing::DirectoryListing(std::vector<std::string> names) : names_(std::move(names)) {
  // Some file systems leave out "." and ".."; every listing holds them.
  const bool hasDot = std::find(names_.begin(), names_.end(), ".") != names_.end();
  const bool hasDotDot = std::find(names_.begin(), names_.end(), "..") != names_.end();
  if (!hasDot) names_.emplace_back(".");
  if (!hasDotDot) names_.emplace_back("..");
  std::sort(names_.begin(), names_.end(), listedBefore);
}

const std::string* DirectoryListing::next() {
  if (position_ >= names_.size()) return nullptr;
  return &names_[position_++];
}

}  // namespace mg::platform
