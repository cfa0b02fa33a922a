#include "tool/target_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/arrays/array_utils.hpp"
#include "runtime/fs/path_texts.hpp"
#include "runtime/platform/os_calls.hpp"
#include "runtime/util/process.hpp"
#include "tool/mgraft.hpp"

namespace mgraft {

namespace {

using mg::platform::FileReplacer;

bool writeTexts(FileReplacer& out, const mg::Array& texts) {
  const std::int32_t count = texts.size();
  for (std::int32_t i = 0; i < count; ++i) {
    const mg::Dyn& value = texts.valueAt(i);
    bool written;
    if (const mg::Text* text = value.textPointer()) {
      written = out.write(text->chars(), static_cast<std::size_t>(text->length()));
    } else {
      const char* chars = value.toChars();
      written = out.write(chars, std::strlen(chars));
    }
    if (!written) return false;
  }
  return true;
}

}  // namespace

mg::Array& targetLines() {
  static mg::Array* const lines = new mg::Array();
  return *lines;
}

void reportNotUpdated(const mg::Text& name, const char* reason) {
  std::printf("%s not updated (%s)\n", name.chars(), reason);
}

void readSource(const mg::Text& path, mg::Array& lines) {
  namespace platform = mg::platform;
  // Opened without waiting, so a FIFO is seen for what it is.
  int fd = platform::openRetrying(platform::kWorkingDirectory, path.chars(), platform::kReadOnly | platform::kNonBlocking);
  if (fd < 0) {
    lines.clear();
    return;
  }
  platform::FileInfo info;
  // A folder reads as no lines ("source empty"), as a file that cannot be
  // opened does; whatever else is not a regular file is refused.
  if (platform::os().fileInfo(fd, info) == 0 && !info.regular() && !info.directory()) {
    platform::os().close(fd);
    std::printf("%s not loaded (not a regular file)\n", path.chars());
    mg::quit();
  }
  mg::Array::LineRead read = lines.readFrom(fd);
  platform::os().close(fd);
  if (read.error != 0 && read.bytes == 0) lines.clear();
  if (read.zeroByte) {
    std::printf("%s not loaded (file holds a zero byte)\n", path.chars());
    mg::quit();
  }
}

bool isTargetName(const mg::Text& name) {
  mg::Array parts = mg::splitExtension(name);
  if (!mg::inArray(parts.at(1), extensions)) return false;
  return !mg::samePath(sourcePath, name);
}

TargetRead readTarget(int dirFd, const mg::Text& name, mg::Array& lines, FileReplacer& out) {
  if (!out.openAt(dirFd, name.chars())) {
    lines.clear();
    // Whatever is not a file at all is passed over, as the listing's other
    // entries are; a file that is there but may not be read is reported.
    if (out.problem() == FileReplacer::Problem::missing || out.problem() == FileReplacer::Problem::directory)
      return TargetRead::notAFile;
    reportNotUpdated(name, out.reason().c_str());
    return TargetRead::reported;
  }
  // The lines of the previous target lend their storage to this one's.
  mg::Array::LineRead read = lines.readFrom(out.fd());
  const char* problem = nullptr;
  if (read.error != 0) {
    problem = std::strerror(read.error);
  } else if (read.zeroByte) {
    problem = "file holds a zero byte";
  } else if (read.bytes != out.originalSize()) {
    // Someone is writing it right now: what was read is not the whole page.
    problem = "file changed while it was read";
  }
  if (problem != nullptr) {
    out.abandon();
    lines.clear();
    reportNotUpdated(name, problem);
    return TargetRead::reported;
  }
  return TargetRead::read;
}

bool writeTarget(const mg::Text& name, FileReplacer& out, const mg::Array& lines) {
  if (!out.begin() || !writeTexts(out, lines) || !out.commit()) {
    reportNotUpdated(name, out.reason().c_str());
    return false;
  }
  return true;
}

}  // namespace mgraft
