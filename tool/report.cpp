#include "tool/report.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <utility>

#include "runtime/fs/directories.hpp"
#include "runtime/platform/os.hpp"
#include "runtime/platform/startup.hpp"
#include "tool/json_lines.hpp"
#include "tool/mgraft.hpp"

namespace mgraft {

namespace {

// A write to the output that fails (a closed pipe, a full disk) fails only
// that call: the run goes on and the exit status does not change, so no
// write's result in this file is looked at.

// Only the thread that prints touches the pending header, the folder in hand
// and the summary; the flags may be set from any thread.
std::string pendingHeader;
std::string lastHeader;  // the header printed last (--quiet)
std::string startFolder;
bool startKnown = false;
std::string folderInHand;  // the last header's folder, from the start folder ("" for itself)
JsonSummary summary;
std::atomic<bool> problemSeen{false};
std::atomic<bool> outOfDateSeen{false};

thread_local Capture* capture = nullptr;

std::FILE* lineStream() { return options.diff ? stderr : stdout; }

// A path from the start folder, with "/" between names whatever the system's
// separator.
std::string slashed(std::string path) {
  if (mg::platform::kPathSeparator != '/')
    for (char& c : path)
      if (c == mg::platform::kPathSeparator) c = '/';
  return path;
}

// The folder of a header (a path as the walk prints it) from the start
// folder; a folder outside it keeps its whole path.
std::string fromStart(const std::string& path) {
  if (!startKnown) {
    startFolder = mg::currentDir().chars();
    startKnown = true;
  }
  if (path == startFolder) return "";
  if (startFolder.empty() || path.compare(0, startFolder.size(), startFolder) != 0) return slashed(path);
  std::size_t rest = startFolder.size();
  const char last = startFolder.back();
  if (last != mg::platform::kPathSeparator && last != '/') {
    if (path[rest] != mg::platform::kPathSeparator && path[rest] != '/') return slashed(path);
    ++rest;
  }
  return slashed(path.substr(rest));
}

std::string inFolder(const std::string& name) { return folderInHand.empty() ? name : folderInHand + "/" + name; }

void printHeaderNow(std::FILE* out, const std::string& path) {
  (void)std::fprintf(out, "\n%s\n%s\n", path.c_str(), std::string(path.size(), '-').c_str());
}

void emitHeader(const std::string& path) {
  if (options.json) {
    folderInHand = fromStart(path);
    return;
  }
  if (options.quiet) {
    pendingHeader = path;
    return;
  }
  printHeaderNow(lineStream(), path);
}

void emitBackIn(const std::string& path) {
  if (options.json) {
    folderInHand = fromStart(path);
    return;
  }
  if (options.quiet) pendingHeader = path == lastHeader ? std::string() : path;
}

void printRecord(Line kind, const std::string& record) {
  if (options.quiet && kind == Line::note) return;
  (void)std::fputs(record.c_str(), lineStream());
}

// Prints one line of the kind; `text` is ended here. With --json a problem or
// stop line is a record of its own and the other lines are left out.
void emitLine(Line kind, const char* text) {
  if (kind == Line::problem || kind == Line::stop) problemSeen = true;
  if (options.json) {
    if (kind == Line::problem || kind == Line::stop) {
      ++summary.problems;
      printRecord(kind, jsonMessageRecord(kind == Line::stop ? "stop" : "problem", text));
    }
    return;
  }
  if (options.quiet && kind == Line::note) return;
  std::FILE* out = lineStream();
  if (!pendingHeader.empty()) {
    printHeaderNow(out, pendingHeader);
    lastHeader = std::move(pendingHeader);
    pendingHeader.clear();
  }
  (void)std::fputs(text, out);
  (void)std::fputc('\n', out);
}

Line kindOf(Page what) {
  switch (what) {
    case Page::notUpdated:
      return Line::problem;
    case Page::outOfDate:
    case Page::noBlock:
      return Line::notice;
    default:
      return Line::note;
  }
}

void emitPage(const Capture::Entry& entry) {
  const Page what = static_cast<Page>(entry.what);
  if (!options.json) {
    if (!entry.text.empty()) emitLine(entry.kind, entry.text.c_str());
    return;
  }
  const char* status = "skipped";
  const char* reason = nullptr;
  std::string sameAs;
  switch (what) {
    case Page::updated:
      status = "updated";
      ++summary.updated;
      break;
    case Page::outOfDate:
      status = "out-of-date";
      ++summary.outOfDate;
      break;
    case Page::current:
      status = "current";
      ++summary.current;
      break;
    case Page::empty:
      reason = "empty";
      ++summary.skipped;
      break;
    case Page::noBlock:
      reason = "no block";
      ++summary.skipped;
      break;
    case Page::sameFile:
      reason = "same file";
      sameAs = inFolder(entry.detail);
      ++summary.skipped;
      break;
    case Page::notUpdated:
      status = "not-updated";
      reason = entry.detail.c_str();
      ++summary.notUpdated;
      problemSeen = true;
      break;
    case Page::restored:
      status = "restored";
      break;
    case Page::skipped:
      reason = entry.detail.c_str();
      ++summary.skipped;
      break;
    case Page::removed:
      // Not a page of the site: told, not counted.
      status = "removed";
      reason = "left by an interrupted run";
      break;
  }
  printRecord(entry.kind,
              jsonPageRecord(inFolder(entry.name), status, reason, what == Page::sameFile ? sameAs.c_str() : nullptr));
}

const char* const kFolderStatus[] = {"not-listed", "not-entered", "unreachable"};
const char* const kJournalStatus[] = {"not-restored", "left-alone"};

void emitFolder(const Capture::Entry& entry) {
  problemSeen = true;
  if (!options.json) {
    emitLine(Line::problem, entry.text.c_str());
    return;
  }
  ++summary.problems;
  const auto what = static_cast<FolderProblem>(entry.what);
  std::string folder = what == FolderProblem::notEntered ? inFolder(entry.name) : fromStart(entry.name);
  // The start folder is ".". Appended, not assigned: GCC 12 at -O3 sees a false
  // overlap (-Wrestrict) in the inlined assignment of a literal here.
  if (folder.empty()) folder.push_back('.');
  printRecord(Line::problem, jsonFolderRecord(folder, kFolderStatus[entry.what], entry.detail.c_str()));
}

void emitJournal(const Capture::Entry& entry) {
  problemSeen = true;
  if (!options.json) {
    emitLine(Line::problem, entry.text.c_str());
    return;
  }
  ++summary.problems;
  const std::string file = entry.extra.empty() ? std::string() : inFolder(entry.extra);
  printRecord(Line::problem,
              jsonJournalRecord(inFolder(entry.name), kJournalStatus[entry.what], file, entry.detail.c_str()));
}

void emit(const Capture::Entry& entry) {
  switch (entry.type) {
    case Capture::Type::header:
      emitHeader(entry.text);
      break;
    case Capture::Type::backIn:
      emitBackIn(entry.text);
      break;
    case Capture::Type::line:
      emitLine(entry.kind, entry.text.c_str());
      break;
    case Capture::Type::diff:
      (void)std::fputs(entry.text.c_str(), stdout);
      break;
    case Capture::Type::page:
      emitPage(entry);
      break;
    case Capture::Type::folder:
      emitFolder(entry);
      break;
    case Capture::Type::journal:
      emitJournal(entry);
      break;
  }
}

// Reports the entry now, or keeps it when the calling thread's lines are
// captured. A problem counts at once either way.
void put(Capture::Entry entry) {
  if (entry.kind == Line::problem || entry.kind == Line::stop) problemSeen = true;
  if (capture != nullptr) {
    // Coming back into a folder only sets which folder is in hand, so one
    // right after another replaces it: the way back up a deep tree holds one.
    if (entry.type == Capture::Type::backIn && !capture->entries.empty() &&
        capture->entries.back().type == Capture::Type::backIn) {
      capture->entries.back() = std::move(entry);
      return;
    }
    capture->entries.push_back(std::move(entry));
    return;
  }
  emit(entry);
  mg::platform::showLines(lineStream());
}

std::string formatted(const char* format, std::va_list args) {
  std::va_list again;
  va_copy(again, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  std::string text;
  if (n < 0) {
    text = format;
  } else if (static_cast<std::size_t>(n) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(n));
  } else {
    text.resize(static_cast<std::size_t>(n) + 1);
    // The same format and arguments give the same n characters, which fit.
    (void)std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return text;
}

Capture::Entry entryOf(Capture::Type type, Line kind, std::string text) {
  Capture::Entry entry{type, kind, std::move(text)};
  return entry;
}

}  // namespace

void report(Line kind, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = formatted(format, args);
  va_end(args);
  put(entryOf(Capture::Type::line, kind, std::move(text)));
}

void reportPage(Page what, const char* name, const char* detail, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Capture::Entry entry = entryOf(Capture::Type::page, kindOf(what), formatted(format, args));
  va_end(args);
  entry.what = static_cast<int>(what);
  entry.name = name;
  if (detail != nullptr) entry.detail = detail;
  put(std::move(entry));
}

void recordPage(Page what, const char* name) {
  Capture::Entry entry = entryOf(Capture::Type::page, kindOf(what), std::string());
  entry.what = static_cast<int>(what);
  entry.name = name;
  put(std::move(entry));
}

void reportFolder(FolderProblem what, const char* path, const char* reason) {
  std::string text = path;
  switch (what) {
    case FolderProblem::notListed:
      text += std::string(" not listed (") + reason + ")";
      break;
    case FolderProblem::notEntered:
      text += std::string(" not entered (") + reason + ")";
      break;
    case FolderProblem::unreachable:
      text += " cannot be reached again, skipped";
      reason = "cannot be reached again";
      break;
  }
  Capture::Entry entry = entryOf(Capture::Type::folder, Line::problem, std::move(text));
  entry.what = static_cast<int>(what);
  entry.name = path;
  entry.detail = reason;
  put(std::move(entry));
}

void reportJournal(JournalProblem what, const char* journal, const char* page, const char* reason) {
  std::string text;
  if (what == JournalProblem::notRestored) {
    text = std::string(*page == '\0' ? "?" : page) + " not restored from " + journal + " (" + reason + ")";
  } else {
    text = std::string(journal) + " left alone (" + reason + ")";
  }
  Capture::Entry entry = entryOf(Capture::Type::journal, Line::problem, std::move(text));
  entry.what = static_cast<int>(what);
  entry.name = journal;
  entry.detail = reason;
  entry.extra = page;
  put(std::move(entry));
}

void reportCount(int count, bool dryRun) {
  if (options.json) return;
  (void)std::fprintf(lineStream(), "%d files %s...\n", count, dryRun ? "out of date" : "updated");
}

void reportHeader(const std::string& path) { put(entryOf(Capture::Type::header, Line::note, path)); }

void reportBackIn(const std::string& path) { put(entryOf(Capture::Type::backIn, Line::note, path)); }

void reportDiff(const std::string& diff) {
  if (diff.empty()) return;
  put(entryOf(Capture::Type::diff, Line::note, diff));
}

void captureInto(Capture* into) { capture = into; }

void replay(const Capture& captured) {
  for (const Capture::Entry& entry : captured.entries) emit(entry);
  mg::platform::showLines(lineStream());
}

void noteOutOfDate() { outOfDateSeen = true; }

int exitStatus() {
  if (options.strict && problemSeen) return 2;
  if (options.check && (outOfDateSeen || problemSeen)) return 1;
  return 0;
}

void resetReport() {
  pendingHeader.clear();
  lastHeader.clear();
  startFolder.clear();
  startKnown = false;
  folderInHand.clear();
  summary = JsonSummary{};
  problemSeen = false;
  outOfDateSeen = false;
}

void endRun() {
  if (options.json) {
    summary.exitStatus = exitStatus();
    (void)std::fputs(jsonSummaryRecord(summary).c_str(), lineStream());
  }
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  std::exit(exitStatus());
}

}  // namespace mgraft
