#include "tool/source_block.hpp"

#include <cstdio>
#include <utility>

#include "runtime/arrays/array_utils.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/util/process.hpp"
#include "tool/mgraft.hpp"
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

}  // namespace

mg::Array findMarkers(const mg::Array& lines, const mg::Text& start, const mg::Text& end) {
  const std::int32_t count = lines.size();
  std::int32_t first = 0;
  while (first < count && !lineHolds(lines, first, start)) ++first;
  if (first == count) {
    if (verbose) std::printf("First marker '%s' not found...\n", start.chars());
    return markerPair(-1, -1);
  }
  // The end marker is looked for from the start line itself on, so both may
  // share a line and an end marker above the start is never seen.
  std::int32_t last = first;
  while (last < count && !lineHolds(lines, last, end)) ++last;
  if (last == count) {
    if (verbose) std::printf("Closing marker '%s' not found...\n", end.chars());
    return markerPair(-1, -1);
  }
  return markerPair(first, last);
}

void loadSourceBlock() {
  if (!mg::fileExists(sourcePath)) {
    std::printf("%s not found\n", sourcePath.chars());
    mg::quit();
  }
  mg::Array lines;
  readSource(sourcePath, lines);
  if (lines.size() == 0) {
    std::printf("%s source empty\n", sourcePath.chars());
    mg::quit();
  }
  mg::Array found = findMarkers(lines, startMarker, endMarker);
  std::int32_t first = found.first().toInt();
  std::int32_t last = found.next().toInt();
  if (first == -1 || last == -1) {
    std::printf("Markers not found in %s\n", sourcePath.chars());
    std::printf("These tags are required both in source and targets:\n");
    std::printf("%s (Start of code to copy)\n", startMarker.chars());
    std::printf("%s (End of code to copy)\n", endMarker.chars());
    mg::quit();
  }
  // Both marker lines go whole into the block, with whatever else they hold.
  sourceBlock = mg::Array(lines, first, last, 1);
}

Graft graftBlock(mg::Array& lines) {
  mg::Array found = findMarkers(lines, startMarker, endMarker);
  std::int32_t first = found.first().toInt();
  std::int32_t last = found.next().toInt();
  if (first == -1 || last == -1) return Graft::noBlock;
  // The target's own marker lines are replaced too: the block brings the
  // source's marker lines in their place.
  lines.replaceElements(first, last, sourceBlock, 1);
  return Graft::replaced;
}

void prependBlock(mg::Array& lines) {
  mg::Array joined(sourceBlock);
  const std::int32_t count = lines.size();
  for (std::int32_t i = 0; i < count; ++i) joined.push(lines.valueAt(i));
  lines = std::move(joined);
}

}  // namespace mgraft
