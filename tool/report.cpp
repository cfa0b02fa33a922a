#include "tool/report.hpp"

#include <cstdarg>
#include <cstdlib>

#include "tool/mgraft.hpp"

namespace mgraft {

namespace {

std::string pendingHeader;
bool problemSeen = false;
bool outOfDateSeen = false;

std::FILE* lineStream() { return options.diff ? stderr : stdout; }

void printHeaderNow(std::FILE* out, const std::string& path) {
  std::fprintf(out, "\n%s\n%s\n", path.c_str(), std::string(path.size(), '-').c_str());
}

}  // namespace

void report(Line kind, const char* format, ...) {
  if (kind == Line::problem || kind == Line::stop) problemSeen = true;
  if (options.quiet && kind == Line::note) return;
  std::FILE* out = lineStream();
  if (!pendingHeader.empty()) {
    printHeaderNow(out, pendingHeader);
    pendingHeader.clear();
  }
  std::va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fputc('\n', out);
}

void reportHeader(const std::string& path) {
  if (options.quiet) {
    pendingHeader = path;
    return;
  }
  printHeaderNow(lineStream(), path);
}

std::FILE* diffStream() { return stdout; }

void noteOutOfDate() { outOfDateSeen = true; }

int exitStatus() {
  if (options.strict && problemSeen) return 2;
  if (options.check && (outOfDateSeen || problemSeen)) return 1;
  return 0;
}

void resetReport() {
  pendingHeader.clear();
  problemSeen = false;
  outOfDateSeen = false;
}

void endRun() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(exitStatus());
}

}  // namespace mgraft
