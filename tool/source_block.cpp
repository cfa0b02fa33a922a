#include "tool/source_block.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/arrays/array_utils.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/platform/os.hpp"
#include "runtime/util/process.hpp"
#include "tool/mgraft.hpp"
#include "tool/page_edit.hpp"
#include "tool/report.hpp"
#include "tool/target_file.hpp"

namespace mgraft {

namespace {

mg::Array markerPair(std::int32_t start, std::int32_t end) {
  mg::Array pair;
  pair.push(mg::Dyn(start));
  pair.push(mg::Dyn(end));
  return pair;
}

// Tests one line by its position; lines read from a file are all texts.
bool lineHolds(const mg::Array& lines, std::int32_t index, const mg::Text& marker) {
  return mg::inString(marker.chars(), lines.valueAt(index).toChars());
}

mg::Text lineAt(const mg::Array& lines, std::int32_t index) { return lines.valueAt(index).toText(); }

}  // namespace

mg::Array findMarkers(const mg::Array& lines, const mg::Text& start, const mg::Text& end) {
  const std::int32_t count = lines.size();
  std::int32_t first = 0;
  while (first < count && !lineHolds(lines, first, start)) ++first;
  if (first == count) {
    if (verbose) report(Line::stop, "First marker '%s' not found...", start.chars());
    return markerPair(-1, -1);
  }
  // The end marker is looked for from the start line itself on, so both may
  // share a line and an end marker above the start is never seen.
  std::int32_t last = first;
  while (last < count && !lineHolds(lines, last, end)) ++last;
  if (last == count) {
    if (verbose) report(Line::stop, "Closing marker '%s' not found...", end.chars());
    return markerPair(-1, -1);
  }
  return markerPair(first, last);
}

std::string loadBlock(const mg::Text& path, const mg::Text& marker) {
  mg::Array lines;
  readSource(path, lines);
  if (lines.size() == 0) {
    report(Line::stop, "%s source empty", path.chars());
    endRun();
  }
  std::string bytes;
  for (std::int32_t i = 0; i < lines.size(); ++i) {
    const mg::Text line = lineAt(lines, i);
    bytes.append(line.chars(), static_cast<std::size_t>(line.length()));
  }
  const std::string_view start(marker.chars(), static_cast<std::size_t>(marker.length()));
  const std::string_view end(endMarker.chars(), static_cast<std::size_t>(endMarker.length()));
  const BlockFound found = findBlock(bytes, start, end);
  if (found.kind != BlockFound::Kind::block) {
    if (!verbose) {
      // Silent, as the marker search is once the source has been read.
    } else if (found.kind == BlockFound::Kind::none) {
      report(Line::stop, "First marker '%s' not found...", marker.chars());
    } else {
      report(Line::stop, "Closing marker '%s' not found...", endMarker.chars());
    }
    report(Line::stop, "Markers not found in %s", path.chars());
    report(Line::stop, "These tags are required both in source and targets:");
    report(Line::stop, "%s (Start of code to copy)", marker.chars());
    report(Line::stop, "%s (End of code to copy)", endMarker.chars());
    endRun();
  }
  // Both marker lines go whole into the block, with whatever else they hold,
  // except a byte-order mark at its head: it belongs to the source file, not
  // to the block, and would land in the middle of every page.
  std::string_view block = std::string_view(bytes).substr(found.span.start, found.span.end - found.span.start);
  if (block.substr(0, kByteOrderMark.size()) == kByteOrderMark) block.remove_prefix(kByteOrderMark.size());
  return std::string(block);
}

void loadSourceBlock() {
  const std::string block = loadBlock(sourcePath, startMarker);
  sourceBlock.clear();
  for (std::string_view line : pageLines(block))
    sourceBlock.push(mg::Dyn(mg::Text(line.data(), static_cast<std::int32_t>(line.size()))));
}

}  // namespace mgraft
