#include "tool/walk.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <set>
#include <utility>

#include "runtime/arrays/array.hpp"
#include "runtime/arrays/array_utils.hpp"
#include "runtime/fs/directories.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/platform/file_identity.hpp"
#include "tool/mgraft.hpp"
#include "tool/source_block.hpp"
#include "tool/target_file.hpp"

namespace mgraft {

namespace {

using mg::platform::FileIdentity;

// Directories entered so far, by device and inode, the start included.
std::set<std::pair<std::uint64_t, std::uint64_t>> visited;

std::pair<std::uint64_t, std::uint64_t> keyOf(const FileIdentity& identity) {
  return {identity.device, identity.inode};
}
// Set when the walk could not get back into a directory it had left for a
// subdirectory; nothing more is handled after that.
bool lost = false;

const mg::Array& dotEntries() {
  static const mg::Array dots(mg::Array(mg::Array(), mg::Dyn(".")), mg::Dyn(".."));
  return dots;
}

void printHeader(const mg::Text& path) {
  std::printf("\n%s\n%s\n", path.chars(), std::string(static_cast<std::size_t>(path.length()), '-').c_str());
}

void updateTarget(const mg::Text& name) {
  mg::Array& lines = targetLines();
  mg::platform::FileReplacer out;
  if (!readTarget(name, lines, out)) return;
  if (lines.size() == 0) {
    std::printf("%s Target empty\n", name.chars());
    return;
  }
  mg::Array found = findMarkers(lines, startMarker, endMarker);
  std::int32_t first = found.first().toInt();
  std::int32_t last = found.next().toInt();
  if (first == -1 || last == -1) {
    std::printf("Nothing to replace in %s, skipped\n", name.chars());
    return;
  }
  // The target's own marker lines are replaced too: the block brings the
  // source's marker lines in their place.
  lines.replaceElements(first, last, sourceBlock, 1);
  if (!writeTarget(name, out, nullptr, lines)) return;
  // Written even when nothing changed, and counted all the same.
  std::printf("%s updated\n", name.chars());
  ++updatedCount;
}

// Goes back from a subdirectory into the directory `parent`, by ".." when that
// still leads there, else by the directory's path (the subdirectory may have
// been moved meanwhile). The identity check keeps the walk from handling any
// other directory, and from stepping above the one it started in.
void returnTo(const FileIdentity& parent, const mg::Text& parentPath) {
  FileIdentity back;
  if (!lost && mg::changeDir("..") && mg::platform::readFileIdentity(".", back) &&
      mg::platform::sameFile(back, parent))
    return;
  if (mg::changeDir(parentPath.chars()) && mg::platform::readFileIdentity(".", back) &&
      mg::platform::sameFile(back, parent))
    return;
  if (!lost) std::printf("%s cannot be reached again, walk stopped\n", parentPath.chars());
  lost = true;
}

void walkHere(const FileIdentity& here);

void enterSubdirectory(const mg::Text& name, const FileIdentity& parent, const mg::Text& parentPath) {
  FileIdentity entry;
  // Looked at without following links: a link to a directory is not entered.
  if (!mg::platform::readFileIdentity(name.chars(), entry, false) || !entry.directory) return;
  if (!mg::isDirectory(name)) {
    std::string problem = mg::platform::directoryAccessProblem(name.chars());
    std::printf("%s not entered (%s)\n", name.chars(), problem.empty() ? "cannot be listed" : problem.c_str());
    return;
  }
  if (visited.count(keyOf(entry)) != 0) return;
  if (!mg::changeDir(name.chars())) {
    int error = errno;
    std::printf("%s not entered (%s)\n", name.chars(), std::strerror(error));
    return;
  }
  FileIdentity inside;
  if (!mg::platform::readFileIdentity(".", inside) || !mg::platform::sameFile(inside, entry)) {
    // Replaced by something else between the look and the change.
    std::printf("%s not entered (changed during the walk)\n", name.chars());
    returnTo(parent, parentPath);
    return;
  }
  visited.insert(keyOf(entry));
  walkHere(entry);
  returnTo(parent, parentPath);
}

void walkHere(const FileIdentity& here) {
  mg::Text path = mg::currentDir();
  // The directory itself is tested and listed as ".", which works at any
  // depth, while its whole path goes into the header.
  if (path.isEmpty() || mg::fileType(".").compare("dir") != 0) return;
  printHeader(path);

  mg::DirectoryListing* listing = mg::openDir(".");
  mg::rewindDir(listing);
  // The files of a directory come before any of its subdirectories.
  for (mg::Text name = mg::readDir(listing); !name.isEmpty(); name = mg::readDir(listing)) {
    if (mg::inArray(name, dotEntries())) continue;
    if (isTarget(name)) updateTarget(name);
  }
  if (recursive) {
    mg::rewindDir(listing);
    for (mg::Text name = mg::readDir(listing); !name.isEmpty() && !lost; name = mg::readDir(listing)) {
      if (mg::inArray(name, dotEntries())) continue;
      enterSubdirectory(name, here, path);
    }
  }
  mg::closeDir(listing);
}

}  // namespace

void updateDirectory() {
  visited.clear();
  lost = false;
  FileIdentity start;
  if (!mg::platform::readFileIdentity(".", start)) return;
  visited.insert(keyOf(start));
  walkHere(start);
}

}  // namespace mgraft
