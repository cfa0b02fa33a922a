#include "tool/page_update.hpp"

#include <new>
#include <string_view>

#include "tool/report.hpp"
#include "tool/target_file.hpp"
#include "tool/unified_diff.hpp"

namespace mgraft {

namespace {

using mg::platform::FileReplacer;

// The one writer: the page as the stretch before the edit, the new bytes and
// the stretch after it, through the safe replacement of `out`.
bool writePage(const mg::Text& name, FileReplacer& out, std::string_view page, const PageEdit& edit) {
  bool written = out.begin();
  std::size_t at = 0;
  for (const PageEdit::Piece& piece : edit.pieces) {
    written = written && out.write(page.data() + at, piece.start - at) &&
              out.write(piece.replacement.data(), piece.replacement.size());
    at = piece.end;
  }
  if (!written || !out.write(page.data() + at, page.size() - at) || !out.commit()) {
    reportNotUpdated(name, out.reason().c_str());
    return false;
  }
  return true;
}

// The last step of a page whose new bytes are planned; true when it counts.
bool finishPage(const PageRun& run, const mg::Text& name, const std::string& relative, FileReplacer& out,
                std::string_view page, const PageEdit& edit) {
  if (run.check || run.diff) {
    out.abandon();
    if (edit.unchanged(page)) {
      recordPage(Page::current, name.chars());
      return false;
    }
    if (run.diff) {
      const std::string after = edit.applied(page);
      reportDiff(unifiedDiff(relative, pageLines(page), pageLines(after)));
    }
    reportPage(Page::outOfDate, name.chars(), nullptr, "%s out of date", name.chars());
    noteOutOfDate();
    return true;
  }
  if (run.changedOnly && edit.unchanged(page)) {
    out.abandon();
    reportPage(Page::current, name.chars(), nullptr, "%s current", name.chars());
    return false;
  }
  if (!writePage(name, out, page, edit)) return false;
  if (!edit.missing.empty()) {
    // Some blocks of the run were found, not all.
    reportPage(Page::updated, name.chars(), nullptr, "%s updated (no %s)", name.chars(), edit.missing.c_str());
  } else {
    reportPage(Page::updated, name.chars(), nullptr, "%s %s", name.chars(), run.prepend ? "modified" : "updated");
  }
  return true;
}

// A block begun and never ended is a fault of the page, not a page without
// a block: a problem under --strict.
void reportUnended(const PageRun& run, const mg::Text& name, const PageEdit& edit) {
  if (!run.strict) return;
  for (std::size_t i = 0; i < edit.found.size(); ++i)
    if (edit.found[i].kind == BlockFound::Kind::startOnly)
      report(Line::problem, "%s has '%s' without '%s' after it", name.chars(), run.blocks[i].start.c_str(),
             run.end.c_str());
}

bool planAndFinish(const PageRun& run, const mg::Text& name, const std::string& relative, FileReplacer& out,
                   std::string_view page) {
  if (page.empty()) {
    reportPage(Page::empty, name.chars(), nullptr, run.prepend ? "%s target empty" : "%s Target empty", name.chars());
    return false;
  }
  PageEdit edit;
  switch (planPage(run, page, edit)) {
    case Plan::noBlock:
      reportPage(Page::noBlock, name.chars(), nullptr, "Nothing to replace in %s, skipped", name.chars());
      reportUnended(run, name, edit);
      return false;
    case Plan::sharedLine:
      reportNotUpdated(name, "both markers on one line with other content");
      return false;
    case Plan::overlap:
      reportNotUpdated(name, ("the blocks of " + edit.overlap + " overlap").c_str());
      return false;
    case Plan::edit:
      break;
  }
  reportUnended(run, name, edit);
  for (std::size_t i = 0; i < edit.found.size(); ++i) {
    // Only the first block is replaced; a second one would stay stale unseen.
    if (edit.found[i].secondBlock)
      report(Line::problem, "%s holds a second '%s' block, left as it is", name.chars(), run.blocks[i].start.c_str());
  }
  return finishPage(run, name, relative, out, page, edit);
}

}  // namespace

bool updatePage(const PageRun& run, const mg::Text& name, const std::string& relative, FileReplacer& out) {
  thread_local PageBytes bytes;
  struct Release {
    // A big page's room is given back; a small one's serves the next page.
    ~Release() {
      if (bytes.capacity() > (std::size_t{1} << 22)) bytes.release();
    }
  } release;
  try {
    if (readOpenedBytes(name, bytes, out) != TargetRead::read) return false;
    return planAndFinish(run, name, relative, out, std::string_view(bytes.data(), bytes.size()));
  } catch (const std::bad_alloc&) {
    // One page too big for the memory at hand is reported; the run goes on.
    out.abandon();
    bytes.release();
    reportNotUpdated(name, "not enough memory");
    return false;
  }
}

std::string SameFiles::earlierName(const FileReplacer& probe, const std::string& name) {
  const auto [seen, isNew] = first_.emplace(std::make_pair(probe.original().device, probe.original().inode), name);
  return isNew ? std::string() : seen->second;
}

}  // namespace mgraft
