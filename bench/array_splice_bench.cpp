// Replacing a 20-line block inside a 1,000,000-line Array with Array::replaceElements, next
// to the same splice on a std::vector<std::string>, measured side by side in one run.
//
// Three splices, each repeated: the block replaced by a source of the same size (what a
// page whose block is already current costs), by a longer source and by a shorter one
// (both shift the million-line tail). The longer and shorter splices alternate so that the
// line count stays put; the same-size splice is timed over a batch of 100. The baseline
// does the natural thing on a vector: copy the common part over the old lines, then erase
// or insert the rest. Figures are the median of the repetitions.
//
// Usage: array_splice_bench [lines]   (default 1000000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/arrays/array.hpp"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string lineText(const char* prefix, long i) {
  std::string line = std::string(prefix) + "<li><a href=\"page" + std::to_string(i) + ".htm\">Page " +
                     std::to_string(i % 977) + "</a></li>";
  line.resize(69, ' ');
  line += '\n';
  return line;
}

void spliceVector(std::vector<std::string>& v, size_t start, size_t count, const std::vector<std::string>& source) {
  size_t common = std::min(count, source.size());
  std::copy(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(common),
            v.begin() + static_cast<std::ptrdiff_t>(start));
  auto at = v.begin() + static_cast<std::ptrdiff_t>(start + common);
  if (count > common) {
    v.erase(at, at + static_cast<std::ptrdiff_t>(count - common));
  } else {
    v.insert(at, source.begin() + static_cast<std::ptrdiff_t>(common), source.end());
  }
}

// Same-size splices take microseconds, so they are timed in batches to keep the clock's
// own cost out of the figure.
constexpr int sameSizeBatch = 100;

struct Sources {
  mg::Array block20, block22;
  std::vector<std::string> vector20, vector22;
};

// One repetition of `kind`: 0 = 20 by 20; 1 = 20 by 22, then 22 by 20 (timed apart).
void runArray(mg::Array& lines, const Sources& s, int32_t start, int kind, double& first, double& second) {
  second = 0;
  if (kind == 0) {
    double t = now();
    for (int k = 0; k < sameSizeBatch; ++k) lines.replaceElements(start, start + 19, s.block20, 1);
    first = (now() - t) / sameSizeBatch;
    return;
  }
  double t0 = now();
  lines.replaceElements(start, start + 19, s.block22, 1);
  double t1 = now();
  first = t1 - t0;
  {
    lines.replaceElements(start, start + 21, s.block20, 1);
    second = now() - t1;
  }
}

void runVector(std::vector<std::string>& lines, const Sources& s, size_t start, int kind, double& first,
               double& second) {
  second = 0;
  if (kind == 0) {
    double t = now();
    for (int k = 0; k < sameSizeBatch; ++k) spliceVector(lines, start, 20, s.vector20);
    first = (now() - t) / sameSizeBatch;
    return;
  }
  double t0 = now();
  spliceVector(lines, start, 20, s.vector22);
  double t1 = now();
  first = t1 - t0;
  {
    spliceVector(lines, start, 22, s.vector20);
    second = now() - t1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  long lineCount = argc > 1 ? std::atol(argv[1]) : 1000000;
  if (lineCount < 100) lineCount = 100;
  const int repetitions = 21;

  mg::Array lines;
  std::vector<std::string> vectorLines;
  lines.reserve(static_cast<int32_t>(lineCount + 64));
  vectorLines.reserve(static_cast<size_t>(lineCount + 64));
  for (long i = 0; i < lineCount; ++i) {
    std::string line = lineText("", i);
    lines.pushText(line.c_str());
    vectorLines.push_back(line);
  }
  Sources s;
  for (long i = 0; i < 22; ++i) {
    std::string line = lineText("new ", i);
    if (i < 20) {
      s.block20.pushText(line.c_str());
      s.vector20.push_back(line);
    }
    s.block22.pushText(line.c_str());
    s.vector22.push_back(line);
  }

  int32_t start = static_cast<int32_t>(lineCount / 2);
  std::vector<double> arraySame, arrayGrow, arrayShrink, vectorSame, vectorGrow, vectorShrink;
  for (int r = 0; r < repetitions; ++r) {
    double a = 0, b = 0;
    runArray(lines, s, start, 0, a, b);
    arraySame.push_back(a);
    runArray(lines, s, start, 1, a, b);
    arrayGrow.push_back(a);
    arrayShrink.push_back(b);
    runVector(vectorLines, s, static_cast<size_t>(start), 0, a, b);
    vectorSame.push_back(a);
    runVector(vectorLines, s, static_cast<size_t>(start), 1, a, b);
    vectorGrow.push_back(a);
    vectorShrink.push_back(b);
  }

  // Both sides must have done the same work.
  bool same = lines.size() == static_cast<int32_t>(vectorLines.size()) && lines.hasSequentialKeys();
  for (int32_t k = start - 2; same && k < start + 24; ++k) {
    same = std::string(lines.item(k).toChars()) == vectorLines[static_cast<size_t>(k)];
  }
  if (!same) {
    std::fprintf(stderr, "the two splices disagree\n");
    return 1;
  }

  std::printf("target: %ld lines of 70 bytes; a 20-line block at line %d; median of %d runs\n", lineCount, start,
              repetitions);
  std::printf("%-34s %14s %14s %8s\n", "splice", "Array (us)", "vector (us)", "ratio");
  struct Row {
    const char* name;
    double array;
    double vector;
  } rows[] = {
      {"20 lines by 20 (same size)", median(arraySame), median(vectorSame)},
      {"20 lines by 22 (tail moves)", median(arrayGrow), median(vectorGrow)},
      {"22 lines by 20 (tail moves)", median(arrayShrink), median(vectorShrink)},
  };
  for (const Row& row : rows) {
    std::printf("%-34s %14.2f %14.2f %7.2fx\n", row.name, row.array * 1e6, row.vector * 1e6, row.array / row.vector);
  }
  std::printf("target: Array at most 3x the vector\n");
  return 0;
}
