#include "tool/named_pages.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "runtime/arrays/array_utils.hpp"
#include "runtime/fs/directories.hpp"
#include "runtime/fs/path_texts.hpp"
#include "runtime/platform/env.hpp"
#include "runtime/platform/file_replacer.hpp"
#include "runtime/platform/os.hpp"
#include "runtime/platform/stop_signals.hpp"
#include "tool/exclude.hpp"
#include "tool/mgraft.hpp"
#include "tool/page_pool.hpp"
#include "tool/page_update.hpp"
#include "tool/report.hpp"
#include "tool/target_file.hpp"

namespace mgraft {

namespace {

namespace platform = mg::platform;
using platform::os;

bool isSeparator(char c) { return c == '/' || c == platform::kPathSeparator; }

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A folder held open for the pages in it, closed when the last job and the
// loop are done with it; with a pool, its descriptor counts in the pool's
// (given back once it is closed).
struct HeldFolder {
  PagePool::Hold hold;
  int fd = -1;
  std::string reason;  // why it could not be reached, when fd is -1
  ~HeldFolder() {
    if (fd >= 0) os().close(fd);
  }
};

std::string childPath(const std::string& parent, const std::string& name) {
  if (!parent.empty() && isSeparator(parent.back())) return parent + name;
  return parent + platform::kPathSeparator + name;
}

// Opens the folders of `path` one by one from the working folder (or the
// root), each as a folder and without following a symbolic link.
std::shared_ptr<HeldFolder> openFolder(const PagePath& path) {
  auto held = std::make_shared<HeldFolder>();
  int at = path.absolute
               ? platform::openRetrying(platform::kWorkingDirectory, path.root.c_str(),
                                        platform::kReadOnly | platform::kDirectory)
               : platform::openRetrying(platform::kWorkingDirectory, ".", platform::kReadOnly | platform::kDirectory);
  if (at < 0) {
    held->reason = platform::errorText(errno);
    return held;
  }
  for (const std::string& folder : path.folders) {
    int next =
        platform::openRetrying(at, folder.c_str(), platform::kReadOnly | platform::kDirectory | platform::kNoFollow);
    if (next < 0) {
      const int error = errno;
      platform::FileInfo info;
      if ((error == ELOOP || error == ENOTDIR) && os().entryInfo(at, folder.c_str(), info) == 0 &&
          info.symbolicLink()) {
        held->reason = "folder " + folder + " is a symbolic link, not followed";
      } else {
        held->reason = platform::errorText(error);
      }
      os().close(at);
      return held;
    }
    os().close(at);
    at = next;
  }
  held->fd = at;
  return held;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += '/';
    text += parts[i];
  }
  return text;
}

// True when the page or one of the folders on its way is excluded, tried as
// the walk tries them: each with its path from the start and its own name.
bool isExcludedPage(const PagePath& path, const std::vector<std::string>& excludes) {
  if (excludes.empty()) return false;
  for (std::size_t i = 0; i < path.folders.size(); ++i)
    if (excluded(excludes, joined(path.folders, i + 1), path.folders[i])) return true;
  std::string relative = joined(path.folders, path.folders.size());
  relative += relative.empty() ? path.last : "/" + path.last;
  return excluded(excludes, relative, path.last);
}

// Reads the list `file` ("-": standard input) whole into `bytes`; false with
// errno set when it cannot be read.
bool readList(const std::string& file, std::string& bytes) {
  char buffer[65536];
  if (file == "-") {
    for (;;) {
      const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
      bytes.append(buffer, n);
      if (n < sizeof buffer) return std::ferror(stdin) == 0;
    }
  }
  int fd = platform::openRetrying(platform::kWorkingDirectory, file.c_str(), platform::kReadOnly);
  if (fd < 0) return false;
  for (;;) {
    const long n = os().read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      os().close(fd);
      errno = error;
      return n == 0;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

bool pagesNamed() { return options.pagesGiven || !options.filesFrom.empty(); }

PagePath splitPagePath(const std::string& name) {
  PagePath path;
  std::size_t at = 0;
  const bool windows = platform::kPathSeparator == '\\';
  if (windows && name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1])) {
    // \\server\share\: the share is the root.
    std::size_t end = 2;
    for (int part = 0; part < 2 && end < name.size(); ++part) {
      while (end < name.size() && !isSeparator(name[end])) ++end;
      if (end < name.size()) ++end;
    }
    path.absolute = true;
    path.root = name.substr(0, end);
    if (!path.root.empty() && !isSeparator(path.root.back())) path.root += '\\';
    at = end;
  } else if (windows && name.size() >= 2 && isLetter(name[0]) && name[1] == ':') {
    path.absolute = true;
    at = name.size() > 2 && isSeparator(name[2]) ? 3 : 2;
    path.root = name.substr(0, 2) + (at == 3 ? "\\" : "");
  } else if (!name.empty() && isSeparator(name[0])) {
    path.absolute = true;
    path.root = std::string(1, platform::kPathSeparator);
    at = 1;
  }
  std::vector<std::string> parts;
  std::string part;
  for (; at <= name.size(); ++at) {
    if (at == name.size() || isSeparator(name[at])) {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
      continue;
    }
    part += name[at];
  }
  const std::string lastWritten = name.empty() || isSeparator(name.back())
                                      ? std::string()
                                      : name.substr(name.find_last_of(windows ? "/\\" : "/") + 1);
  path.folderEnd = lastWritten.empty() || lastWritten == "." || lastWritten == ".." || parts.empty();
  if (parts.empty()) {
    path.last = name;
    return path;
  }
  path.last = parts.back();
  parts.pop_back();
  path.folders = std::move(parts);
  return path;
}

bool splitNameList(const std::string& bytes, bool nulSeparated, std::vector<std::string>& names) {
  const char separator = nulSeparated ? '\0' : '\n';
  std::string::size_type from = 0;
  while (from < bytes.size()) {
    std::string::size_type end = bytes.find(separator, from);
    if (end == std::string::npos) end = bytes.size();
    std::string name = bytes.substr(from, end - from);
    from = end + 1;
    if (!nulSeparated) {
      // A list written on Windows ends its lines with CR LF; a name that
      // really ends in a CR can be given in a NUL-separated list.
      if (!name.empty() && name.back() == '\r') name.pop_back();
      if (name.find('\0') != std::string::npos) return false;
    }
    if (!name.empty()) names.push_back(std::move(name));
  }
  return true;
}

std::vector<std::string> namedPages() {
  std::vector<std::string> names;
  for (const std::string& file : options.filesFrom) {
    const char* shown = file == "-" ? "standard input" : file.c_str();
    std::string bytes;
    if (!readList(file, bytes)) {
      report(Line::stop, "%s not loaded (%s)", shown, platform::errorText(errno));
      endRun();
    }
    if (!splitNameList(bytes, options.null, names)) {
      report(Line::stop, "%s not loaded (a name holds a zero byte; see --null)", shown);
      endRun();
    }
  }
  names.insert(names.end(), options.pages.begin(), options.pages.end());
  return names;
}

namespace {

// The header of the folder of `path`, as the walk would print it.
std::string folderHeader(const PagePath& path, const std::string& start) {
  std::string header = path.absolute ? path.root : start;
  for (const std::string& part : path.folders) header = childPath(header, part);
  return header;
}

// True for a name that is a page to open: a target, not excluded.
bool isCandidate(const PagePath& path, const std::vector<std::string>& excludes) {
  return !path.folderEnd && isTargetName(mg::Text(path.last.c_str())) && !isExcludedPage(path, excludes);
}

// The folder last asked for stays open for the names after it.
class FolderCache {
 public:
  // The folder of `path`, opened again when it is not the last one asked
  // for; with a `pool`, the descriptor is counted in its budget first.
  const std::shared_ptr<HeldFolder>& at(const std::string& header, const PagePath& path, PagePool* pool = nullptr) {
    if (!held_ || header != key_) {
      held_.reset();
      PagePool::Hold hold = pool != nullptr ? pool->hold(1) : PagePool::Hold();
      held_ = openFolder(path);
      held_->hold = std::move(hold);
      key_ = header;
    }
    return held_;
  }

 private:
  std::string key_;
  std::shared_ptr<HeldFolder> held_;
};

// For prepend mode: for each name, the earlier name that leads to the same
// file, or "". Every name is looked at before any page is written: a page
// written is a new file (the temporary file renamed over it), so a later
// name of it could not be known by its identity any more.
std::vector<std::string> sameFiles(const std::vector<std::string>& names, const std::string& start,
                                   const std::vector<std::string>& excludes) {
  std::vector<std::string> sameAs(names.size());
  SameFiles files;
  FolderCache folders;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const PagePath path = splitPagePath(names[i]);
    if (!isCandidate(path, excludes)) continue;
    const std::shared_ptr<HeldFolder>& folder = folders.at(folderHeader(path, start), path);
    platform::FileReplacer probe;
    if (folder->fd < 0 || !probe.openAt(folder->fd, path.last.c_str(), false)) continue;
    sameAs[i] = files.earlierName(probe, names[i]);
    probe.abandon();
  }
  return sameAs;
}

}  // namespace

void updateNamedPages(const std::vector<std::string>& names, const PageRun& run) {
  const bool prepend = run.prepend;
  // No more workers than pages: the rest would have nothing to do.
  const int workers =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workerCount(run.jobs)), names.size()));
  std::unique_ptr<PagePool> pool;
  if (workers > 1) pool = std::make_unique<PagePool>(workers);
  const std::string start = mg::currentDir().chars();
  // Prepend mode gives each file the source once, however many names lead
  // to it (see prepend.hpp).
  const std::vector<std::string> sameAs =
      prepend ? sameFiles(names, start, run.excludes) : std::vector<std::string>(names.size());
  FolderCache folders;
  std::string lastHeader;
  bool anyHeader = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (platform::stopRequested()) break;
    const PagePath path = splitPagePath(names[i]);
    const std::string header = folderHeader(path, start);
    if (!anyHeader || header != lastHeader) {
      reportHeader(header);
      if (pool) pool->flushWalk();
      lastHeader = header;
      anyHeader = true;
    }
    if (path.folderEnd) {
      reportPage(Page::notUpdated, path.last.c_str(), "not a regular file", "%s not updated (not a regular file)",
                 path.last.c_str());
      continue;
    }
    const mg::Text name(path.last.c_str());
    if (!isTargetName(name)) {
      const bool listed = mg::inArray(mg::splitExtension(name).at(1), extensions);
      const char* why = listed ? "the source file" : "not a target";
      reportPage(Page::skipped, name.chars(), why, "%s skipped (%s)", name.chars(), why);
      continue;
    }
    if (isExcludedPage(path, run.excludes)) {
      reportPage(Page::skipped, name.chars(), "excluded", "%s skipped (excluded)", name.chars());
      continue;
    }
    if (!sameAs[i].empty()) {
      reportPage(Page::sameFile, name.chars(), sameAs[i].c_str(), "%s same file as %s", name.chars(),
                 sameAs[i].c_str());
      continue;
    }
    const std::shared_ptr<HeldFolder> folder = folders.at(header, path, pool.get());
    if (folder->fd < 0) {
      reportNotUpdated(name, folder->reason.c_str());
      continue;
    }
    std::string relative = joined(path.folders, path.folders.size());
    relative += relative.empty() ? path.last : "/" + path.last;

    // A page opened for a queued job counts in the pool's descriptors.
    auto page = std::make_shared<HeldPage>();
    if (pool) page->hold = pool->hold(PagePool::kPageDescriptors);
    platform::FileReplacer* out = &page->out;
    const TargetRead opened = openTarget(folder->fd, name, *out);
    if (opened == TargetRead::notAFile) {
      // The walk passes over what is not a file; a page named is answered,
      // in prepend mode with that mode's line for a name that does not exist.
      if (prepend && out->problem() == platform::FileReplacer::Problem::missing) {
        reportPage(Page::notUpdated, name.chars(), "not found", "%s no found", name.chars());
      } else {
        reportNotUpdated(name, out->reason().c_str());
      }
      continue;
    }
    if (opened != TargetRead::read) continue;
    const PagePool::FileKey key{out->original().device, out->original().inode};
    if (!pool) {
      if (updatePage(run, name, relative, *out)) ++updatedCount;
      continue;
    }
    pool->submit(
        [folder, page, name, relative, run = &run](bool waited) {
          // After another job on the same file the page is found again as
          // that job left it.
          if (waited && openTarget(folder->fd, name, page->out) != TargetRead::read) return false;
          return updatePage(*run, name, relative, page->out);
        },
        key);
  }
  if (pool) pool->finish();
}

}  // namespace mgraft
