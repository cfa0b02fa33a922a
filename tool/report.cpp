#include "tool/report.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <utility>

#include "tool/mgraft.hpp"

namespace mgraft {

namespace {

// A write to the output that fails (a closed pipe, a full disk) fails only
// that call: the run goes on and the exit status does not change, so no
// write's result in this file is looked at.

// Only the thread that prints touches the pending header; the flags may be
// set from any thread.
std::string pendingHeader;
std::string lastHeader;  // the header printed last (--quiet)
std::atomic<bool> problemSeen{false};
std::atomic<bool> outOfDateSeen{false};

thread_local Capture* capture = nullptr;

std::FILE* lineStream() { return options.diff ? stderr : stdout; }

void printHeaderNow(std::FILE* out, const std::string& path) {
  (void)std::fprintf(out, "\n%s\n%s\n", path.c_str(), std::string(path.size(), '-').c_str());
}

void emitHeader(const std::string& path) {
  if (options.quiet) {
    pendingHeader = path;
    return;
  }
  printHeaderNow(lineStream(), path);
}

void emitBackIn(const std::string& path) {
  if (options.quiet) pendingHeader = path == lastHeader ? std::string() : path;
}

// Prints one line of the kind; `text` is ended here.
void emitLine(Line kind, const char* text) {
  if (kind == Line::problem || kind == Line::stop) problemSeen = true;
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

}  // namespace

void report(Line kind, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = formatted(format, args);
  va_end(args);
  if (capture != nullptr) {
    if (kind == Line::problem || kind == Line::stop) problemSeen = true;
    capture->entries.push_back({Capture::Type::line, kind, std::move(text)});
    return;
  }
  emitLine(kind, text.c_str());
}

void reportHeader(const std::string& path) {
  if (capture != nullptr) {
    capture->entries.push_back({Capture::Type::header, Line::note, path});
    return;
  }
  emitHeader(path);
}

void reportBackIn(const std::string& path) {
  if (capture != nullptr) {
    capture->entries.push_back({Capture::Type::backIn, Line::note, path});
    return;
  }
  emitBackIn(path);
}

void reportDiff(const std::string& diff) {
  if (diff.empty()) return;
  if (capture != nullptr) {
    capture->entries.push_back({Capture::Type::diff, Line::note, diff});
    return;
  }
  (void)std::fputs(diff.c_str(), stdout);
}

void captureInto(Capture* into) { capture = into; }

void replay(const Capture& captured) {
  for (const Capture::Entry& entry : captured.entries) {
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
    }
  }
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
  problemSeen = false;
  outOfDateSeen = false;
}

void endRun() {
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  std::exit(exitStatus());
}

}  // namespace mgraft
