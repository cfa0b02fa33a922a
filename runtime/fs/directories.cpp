#include "runtime/fs/directories.hpp"
#include "runtime/arrays/array.hpp"
#include "runtime/platform/directory_listing.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "runtime/platform/os.hpp"

namespace mg {

// The handle of directories.hpp holds the platform's snapshot of the names.
class DirectoryListing {
 public:
  explicit DirectoryListing(platform::DirectoryListing names) : names_(std::move(names)) {}

  platform::DirectoryListing& names() { return names_; }

 private:
  platform::DirectoryListing names_;
};

DirectoryListing* openDir(const char* path) {
  if (path == nullptr) return nullptr;
  std::unique_ptr<platform::DirectoryListing> names = platform::DirectoryListing::open(path);
  if (names == nullptr) return nullptr;
  return new DirectoryListing(std::move(*names));
}

Text readDir(DirectoryListing* listing) {
  if (listing == nullptr) return Text();
  const std::string* name = listing->names().next();
  if (name == nullptr) return Text();
  return Text(name->c_str(), static_cast<int32_t>(name->size()));
}

void rewindDir(DirectoryListing* listing) {
  if (listing != nullptr) listing->names().rewind();
}

void closeDir(DirectoryListing* listing) {
  if (listing == nullptr) {
    std::puts("Unable to close directory");
    return;
  }
  delete listing;
}

Array directoryNames(const char* path) {
  Array names;
  if (path == nullptr) return names;
  std::unique_ptr<platform::DirectoryListing> listing = platform::DirectoryListing::open(path);
  if (listing == nullptr) return names;
  for (const std::string& name : listing->names()) names.pushText(name.c_str());
  return names;
}

Text currentDir() {
  std::string path;
  if (!platform::currentDirectory(path).ok()) return Text();
  return Text(path.c_str(), static_cast<int32_t>(path.size()));
}

bool changeDir(const char* path) { return path != nullptr && platform::changeDirectory(path).ok(); }

bool makeDir(const char* path) { return path != nullptr && platform::makeDirectory(path).ok(); }

bool removeDir(const char* path) { return path != nullptr && platform::removeDirectory(path).ok(); }

bool renamePath(const char* from, const char* to) {
  return from != nullptr && to != nullptr && platform::renameEntry(from, to).ok();
}

bool removeFile(const char* path) { return path != nullptr && platform::unlinkFile(path).ok(); }

bool pathExists(const char* path) {
  // The readability probe runs only when the path cannot be listed as a directory.
  return path != nullptr && (platform::canListDirectory(path) || platform::probeReadable(path));
}

bool dirExists(const char* path) { return path != nullptr && platform::canListDirectory(path); }

}  // namespace mg
