#include "tool/walk.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "runtime/fs/directories.hpp"
#include "runtime/platform/env.hpp"
#include "runtime/platform/journal.hpp"
#include "runtime/platform/os.hpp"
#include "runtime/platform/stop_signals.hpp"
#include "runtime/platform/temporary_files.hpp"
#include "tool/exclude.hpp"
#include "tool/mgraft.hpp"
#include "tool/page_pool.hpp"
#include "tool/page_update.hpp"
#include "tool/report.hpp"
#include "tool/target_file.hpp"

namespace mgraft {

namespace {

namespace platform = mg::platform;
using platform::DirectoryEntry;
using platform::FileInfo;
using platform::os;

// A folder's descriptor for the page jobs, closed when the last job and the
// walk are done with it; it counts in the pool's budget until then.
struct FolderFd {
  FolderFd(int d, PagePool::Hold h) : hold(std::move(h)), fd(d) {}
  ~FolderFd() {
    if (fd >= 0) os().close(fd);
  }
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  PagePool::Hold hold;
  int fd;
};

// One folder of the walk, from its entry to the end of its subfolder pass.
struct Folder {
  int fd = -1;                        // -1 once given back to keep descriptors for deeper folders
  std::shared_ptr<FolderFd> forJobs;  // made for the first page job of the folder
  FileInfo identity;
  // Its path (as printed in its header) and its path from the start folder
  // ("" for the start itself) are the first pathLength and relativeLength
  // bytes of the walk's two path buffers while it is on the stack; its name
  // in its parent is the end of the latter, from nameStart.
  std::size_t pathLength = 0;
  std::size_t relativeLength = 0;
  std::size_t nameStart = 0;
  std::vector<DirectoryEntry> entries;  // the listing, in name order; after its files, only what may be a folder
  std::size_t next = 0;                 // the next entry of the subfolder pass
};

// Folders down to this depth keep their descriptors while the walk is below
// them; deeper ones give theirs back and are found again through "..", their
// identity checked, so a tree of any depth needs only a bounded number of
// descriptors.
std::size_t heldFolders() {
  std::size_t budget = 256;
  if (const std::size_t limit = platform::openFileLimit(); limit != 0) budget = std::min(budget, limit / 4);
  return std::max<std::size_t>(budget, 4);
}

class Walk {
 public:
  Walk(PagePool* pool, const PageRun& run) : pool_(pool), run_(run) {}
  void run();

 private:
  void visit(Folder& folder);
  void restoreJournals(const Folder& folder);
  void dispatch(Folder& folder, const DirectoryEntry& entry, const mg::Text& name, const std::string& relative);
  bool subfoldersLeft(Folder& folder);
  void enter(Folder& parent, const DirectoryEntry& entry);
  void leave();
  bool reacquire(std::size_t index, std::size_t& reached);
  void dropLost(std::size_t reached);

  // The path and the path from the start folder of the innermost folder on
  // the stack: each folder below keeps only its lengths, so a chain of any
  // depth holds its path once, not once per level.
  std::string path_;
  std::string relative_;
  std::string relativePath(const std::string& name) const;
  std::string nameOf(const Folder& folder) const;
  bool isExcluded(const std::string& name) const;
  void push(Folder&& child, const std::string& name);
  void pop();

  std::vector<Folder> stack_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited_;
  std::size_t held_ = heldFolders();
  PagePool* pool_;
  const PageRun& run_;
};

// Entries that the listing calls files are no folders.
bool mayBeFolder(const DirectoryEntry& entry) {
  return entry.kind != DirectoryEntry::Kind::regular && entry.kind != DirectoryEntry::Kind::link &&
         entry.kind != DirectoryEntry::Kind::other;
}

// The path from the start folder of `name` in the innermost folder.
std::string Walk::relativePath(const std::string& name) const {
  return relative_.empty() ? name : relative_ + "/" + name;
}

std::string Walk::nameOf(const Folder& folder) const {
  return relative_.substr(folder.nameStart, folder.relativeLength - folder.nameStart);
}

bool Walk::isExcluded(const std::string& name) const {
  return !run_.excludes.empty() && excluded(run_.excludes, relativePath(name), name);
}

// Puts `child`, named `name` in the innermost folder, on the stack. Its
// header path is written in the system's own way of writing paths; a root
// ("/", "C:\\") already ends in the separator.
void Walk::push(Folder&& child, const std::string& name) {
  const char separator = platform::kPathSeparator;
  if (path_.empty() || (path_.back() != separator && path_.back() != '/')) path_ += separator;
  path_ += name;
  if (!relative_.empty()) relative_ += '/';
  child.nameStart = relative_.size();
  relative_ += name;
  child.pathLength = path_.size();
  child.relativeLength = relative_.size();
  stack_.push_back(std::move(child));
}

// Takes the innermost folder off the stack (its descriptor already closed or
// given back); the buffers are then the next one's.
void Walk::pop() {
  stack_.pop_back();
  path_.resize(stack_.empty() ? 0 : stack_.back().pathLength);
  relative_.resize(stack_.empty() ? 0 : stack_.back().relativeLength);
}

void Walk::dispatch(Folder& folder, const DirectoryEntry& entry, const mg::Text& name, const std::string& relative) {
  if (pool_ == nullptr) {
    platform::FileReplacer out;
    if (openTarget(folder.fd, name, out) == TargetRead::read && updatePage(run_, name, relative, out)) ++updatedCount;
    return;
  }
  // The jobs get a descriptor of their own, which outlives the walk's when
  // the walk gives that back for a deep folder; the page is opened through it.
  if (!folder.forJobs) {
    PagePool::Hold hold = pool_->hold(1);
    int fd = platform::openRetrying(folder.fd, ".", platform::kReadOnly | platform::kDirectory);
    if (fd < 0) {
      reportNotUpdated(name, mg::platform::errorText(errno));
      return;
    }
    folder.forJobs = std::make_shared<FolderFd>(fd, std::move(hold));
  }
  std::shared_ptr<FolderFd> handle = folder.forJobs;
  // The pool must know which file each page is, so that it never lets two
  // jobs work on one file at once. A plain file is known by the inode its
  // listing gives, and its job opens it; any other entry (a link above all)
  // is opened here, in the walk's order, to learn the file it leads to.
  auto page = std::make_shared<HeldPage>();
  PagePool::FileKey file{folder.identity.device, entry.inode};
  const bool openHere = entry.kind != DirectoryEntry::Kind::regular || entry.inode == 0;
  if (openHere) {
    page->hold = pool_->hold(PagePool::kPageDescriptors);
    if (openTarget(handle->fd, name, page->out) != TargetRead::read) return;
    file = {page->out.original().device, page->out.original().inode};
  }
  pool_->submit(
      [handle, page, name, relative, openHere, run = &run_](bool waited) {
        // After another job on the same file the page is found again as
        // that job left it.
        if ((waited || !openHere) && openTarget(handle->fd, name, page->out) != TargetRead::read) return false;
        return updatePage(*run, name, relative, page->out);
      },
      file);
}

void Walk::restoreJournals(const Folder& folder) {
  for (const DirectoryEntry& entry : folder.entries) {
    if (platform::isTemporaryName(entry.name)) {
      // A killed run's temporary file goes, except in the runs that write nothing.
      if (!options.check && !options.diff &&
          platform::removeLeftover(folder.fd, entry.name) == platform::LeftoverOutcome::removed)
        reportPage(Page::removed, entry.name.c_str(), nullptr, "%s removed (left by an interrupted run)",
                   entry.name.c_str());
      continue;
    }
    if (!platform::isJournalName(entry.name)) continue;
    std::string page, reason;
    platform::JournalOutcome outcome;
    try {
      outcome = platform::recoverJournal(folder.fd, entry.name, page, reason);
    } catch (const std::bad_alloc&) {
      outcome = platform::JournalOutcome::failed;
      reason = "not enough memory";
    }
    switch (outcome) {
      case platform::JournalOutcome::restored:
        reportPage(Page::restored, page.c_str(), nullptr, "%s restored from an interrupted run", page.c_str());
        break;
      case platform::JournalOutcome::live:
        // A rewrite in progress, of this run or another: nothing is wrong.
        break;
      case platform::JournalOutcome::failed:
        reportJournal(JournalProblem::notRestored, entry.name.c_str(), page.c_str(), reason.c_str());
        break;
      default:
        reportJournal(JournalProblem::leftAlone, entry.name.c_str(), "", reason.c_str());
        break;
    }
  }
}

// Prints the header, lists the folder and handles its files; a folder that
// cannot be listed is said to be so.
void Walk::visit(Folder& folder) {
  reportHeader(path_);
  if (platform::listDirectory(folder.fd, folder.entries) != 0) {
    reportFolder(FolderProblem::notListed, path_.c_str(), mg::platform::errorText(errno));
    folder.entries.clear();
    return;
  }
  std::sort(folder.entries.begin(), folder.entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  restoreJournals(folder);
  if (pool_ != nullptr) pool_->flushWalk();
  // The files of a folder come before any of its subfolders.
  for (const DirectoryEntry& entry : folder.entries) {
    if (platform::stopRequested()) return;
    if (entry.kind == DirectoryEntry::Kind::directory) continue;
    mg::Text name(entry.name.c_str());
    // The path from the start folder only names a page's diff.
    if (isTargetName(name) && !isExcluded(entry.name))
      dispatch(folder, entry, name, options.diff ? relativePath(entry.name) : std::string());
  }
  // The next folder's pages make batches of their own; the jobs hold the
  // folder's descriptor as long as they need it.
  if (pool_ != nullptr) pool_->handOut();
  folder.forJobs.reset();
  // The subfolder pass needs no more than what may be a folder.
  if (recursive) {
    folder.entries.erase(std::remove_if(folder.entries.begin(), folder.entries.end(),
                                        [](const DirectoryEntry& entry) { return !mayBeFolder(entry); }),
                         folder.entries.end());
    folder.entries.shrink_to_fit();
  } else {
    folder.entries = {};
  }
}

// Whether the folder has an entry left for its subfolder pass. Entries that
// the listing calls files are no folders, nor are excluded ones: they are
// passed over here, without a system call. None once a stop is asked for.
bool Walk::subfoldersLeft(Folder& folder) {
  if (!recursive || platform::stopRequested()) return false;
  for (; folder.next < folder.entries.size(); ++folder.next) {
    const DirectoryEntry& entry = folder.entries[folder.next];
    if (mayBeFolder(entry) && !isExcluded(entry.name)) return true;
  }
  return false;
}

// REQUIRES: parent holds its descriptor; subfoldersLeft(parent) said so for `entry`.
void Walk::enter(Folder& parent, const DirectoryEntry& entry) {
  // Opened as a folder without following a link, which also refuses one
  // swapped in since the listing.
  int fd = platform::openRetrying(parent.fd, entry.name.c_str(),
                                  platform::kReadOnly | platform::kDirectory | platform::kNoFollow);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOTDIR || error == ELOOP || error == ENOENT) return;
    reportFolder(FolderProblem::notEntered, entry.name.c_str(), mg::platform::errorText(error));
    return;
  }
  Folder child;
  child.fd = fd;
  if (os().fileInfo(fd, child.identity) != 0 || !child.identity.directory()) {
    reportFolder(FolderProblem::notEntered, entry.name.c_str(), mg::platform::errorText(errno));
    os().close(fd);
    return;
  }
  if (!visited_.insert({child.identity.device, child.identity.inode}).second) {
    os().close(fd);
    return;
  }
  // Deep below, the parent gives its descriptor back; it is found again
  // when the walk comes back.
  if (stack_.size() >= held_) {
    os().close(parent.fd);
    parent.fd = -1;
  }
  push(std::move(child), entry.name);
  visit(stack_.back());
}

// Finds stack_[index] again: through ".." from its child (the folder above it
// on the stack) while that is held, or else name by name from the nearest
// folder below it that still holds its descriptor. Each step must reach the
// very folder it left, by identity; nothing else is ever entered. True when
// found. Otherwise `reached` is the deepest folder on the way that was found
// (it holds its descriptor again): every folder above it is lost.
bool Walk::reacquire(std::size_t index, std::size_t& reached) {
  Folder& folder = stack_[index];
  FileInfo found;
  if (index + 1 < stack_.size() && stack_[index + 1].fd >= 0) {
    int fd = platform::openRetrying(stack_[index + 1].fd, "..", platform::kReadOnly | platform::kDirectory);
    if (fd >= 0 && os().fileInfo(fd, found) == 0 && found.sameFile(folder.identity)) {
      folder.fd = fd;
      reached = index;
      return true;
    }
    if (fd >= 0) os().close(fd);
  }
  std::size_t held = index;
  while (held > 0 && stack_[held].fd < 0) --held;
  reached = held;
  if (stack_[held].fd < 0) return false;
  int at = stack_[held].fd;
  for (std::size_t i = held + 1; i <= index; ++i) {
    int next = platform::openRetrying(at, nameOf(stack_[i]).c_str(),
                                      platform::kReadOnly | platform::kDirectory | platform::kNoFollow);
    if (next >= 0 && (os().fileInfo(next, found) != 0 || !found.sameFile(stack_[i].identity))) {
      os().close(next);
      next = -1;
    }
    if (next < 0) {
      // The last folder found on the way stays open: the walk goes on there.
      if (at != stack_[held].fd) stack_[reached].fd = at;
      return false;
    }
    if (at != stack_[held].fd) os().close(at);
    at = next;
    reached = i;
  }
  folder.fd = at;
  return true;
}

// Every folder above stack_[reached] cannot be reached again (moved, renamed
// or removed meanwhile): each one that still had subfolders to enter is
// skipped, which is said; one that had none loses nothing and goes silently.
// The walk goes on in stack_[reached], or lower down should that hold no
// descriptor either.
void Walk::dropLost(std::size_t reached) {
  while (!stack_.empty() && (stack_.size() > reached + 1 || stack_.back().fd < 0)) {
    Folder& lost = stack_.back();
    if (subfoldersLeft(lost)) reportFolder(FolderProblem::unreachable, path_.c_str(), "");
    if (lost.fd >= 0) os().close(lost.fd);
    pop();
  }
  if (!stack_.empty()) reportBackIn(path_);
}

// Leaves the innermost folder for the one below it, found again first when it
// gave its descriptor back (not after a stop request: nothing more is entered
// then).
void Walk::leave() {
  const std::size_t top = stack_.size() - 1;
  std::size_t reached = top;
  const bool lost =
      top > 0 && stack_[top - 1].fd < 0 && recursive && !platform::stopRequested() && !reacquire(top - 1, reached);
  if (stack_[top].fd >= 0) os().close(stack_[top].fd);
  pop();
  if (lost) {
    dropLost(reached);
  } else if (!stack_.empty()) {
    reportBackIn(path_);
  }
}

void Walk::run() {
  Folder start;
  path_ = mg::currentDir().chars();
  if (path_.empty()) return;
  start.fd = platform::openRetrying(platform::kWorkingDirectory, ".", platform::kReadOnly | platform::kDirectory);
  if (start.fd < 0) {
    // Printed like any folder that cannot be listed.
    const int error = errno;
    reportHeader(path_);
    reportFolder(FolderProblem::notListed, path_.c_str(), mg::platform::errorText(error));
    return;
  }
  if (os().fileInfo(start.fd, start.identity) != 0 || !start.identity.directory()) {
    os().close(start.fd);
    return;
  }
  visited_.insert({start.identity.device, start.identity.inode});
  start.pathLength = path_.size();
  stack_.push_back(std::move(start));
  visit(stack_.back());
  // The subfolder pass of each folder, depth first, kept on a stack of our
  // own so that no depth of tree can exhaust the program's stack.
  while (!stack_.empty()) {
    Folder& top = stack_.back();
    if (!subfoldersLeft(top)) {
      leave();
      continue;
    }
    std::size_t reached = stack_.size() - 1;
    if (top.fd < 0 && !reacquire(stack_.size() - 1, reached)) {
      dropLost(reached);
      continue;
    }
    const DirectoryEntry entry = top.entries[top.next++];
    enter(top, entry);
  }
}

}  // namespace

void updateDirectory(const PageRun& run) {
  int workers = workerCount(run.jobs);
  int growTo = 0;
  // Where every call waits for a network or another program, workers waiting
  // keep no processor busy: unless a count is asked for, the pool then starts
  // with half its most and grows while its workers mostly wait.
  if (run.jobs <= 0 && os().remoteFileSystem(platform::kWorkingDirectory)) {
    workers = std::max(workers, PagePool::kMaxWaitingWorkers / 2);
    growTo = PagePool::kMaxWaitingWorkers;
  }
  if (workers <= 1) {
    Walk walk(nullptr, run);
    walk.run();
    return;
  }
  // The walk keeps its folders and one more while it enters the next.
  PagePool pool(workers, heldFolders() + 1, growTo);
  Walk walk(&pool, run);
  walk.run();
  pool.finish();
}

}  // namespace mgraft
