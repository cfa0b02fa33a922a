#include "tool/target_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/arrays/array_utils.hpp"
#include "runtime/fs/path_texts.hpp"
#include "runtime/platform/env.hpp"
#include "runtime/util/process.hpp"
#include "tool/mgraft.hpp"
#include "tool/report.hpp"

namespace mgraft {

namespace {

using mg::platform::FileReplacer;

}  // namespace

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

void reportNotUpdated(const mg::Text& name, const char* reason) {
  reportPage(Page::notUpdated, name.chars(), reason, "%s not updated (%s)", name.chars(), reason);
}

FileLines readRegularFile(const char* path, mg::Array& lines, mg::Array::LineRead& read) {
  namespace platform = mg::platform;
  // Opened without waiting, so a FIFO is seen for what it is.
  int fd = platform::openRetrying(platform::kWorkingDirectory, path, platform::kReadOnly | platform::kNonBlocking);
  if (fd < 0) return FileLines::cannotOpen;
  platform::FileInfo info;
  FileLines result = FileLines::read;
  if (platform::os().fileInfo(fd, info) != 0) {
    result = FileLines::cannotOpen;
  } else if (info.directory()) {
    result = FileLines::folder;
  } else if (!info.regular()) {
    result = FileLines::notRegular;
  } else {
    read = lines.readFrom(fd);
  }
  platform::os().close(fd);
  return result;
}

void readSource(const mg::Text& path, mg::Array& lines) {
  mg::Array::LineRead read;
  switch (readRegularFile(path.chars(), lines, read)) {
    case FileLines::cannotOpen:
    case FileLines::folder:
      // A folder reads as no lines ("source empty"), as a file that cannot be
      // opened does.
      lines.clear();
      return;
    case FileLines::notRegular:
      report(Line::stop, "%s not loaded (not a regular file)", path.chars());
      endRun();
    case FileLines::read:
      break;
  }
  if (read.error != 0 && read.bytes == 0) lines.clear();
  if (read.zeroByte) {
    report(Line::stop, "%s not loaded (file holds a zero byte)", path.chars());
    endRun();
  }
}

bool isTargetName(const mg::Text& name) {
  mg::Array parts = mg::splitExtension(name);
  if (!mg::inArray(parts.at(1), extensions)) return false;
  return !mg::samePath(sourcePath, name);
}

TargetRead openTarget(int dirFd, const mg::Text& name, FileReplacer& out) {
  // A journal beside the page is looked at when the page is read, by the job
  // that alone works on that file then.
  if (out.openAt(dirFd, name.chars(), false)) return TargetRead::read;
  // Whatever is not a file at all is passed over, as the listing's other
  // entries are; a file that is there but may not be read is reported.
  if (out.problem() == FileReplacer::Problem::missing || out.problem() == FileReplacer::Problem::directory)
    return TargetRead::notAFile;
  reportNotUpdated(name, out.reason().c_str());
  return TargetRead::reported;
}

TargetRead readTarget(int dirFd, const mg::Text& name, mg::Array& lines, FileReplacer& out) {
  TargetRead opened = openTarget(dirFd, name, out);
  if (opened != TargetRead::read) {
    lines.clear();
    return opened;
  }
  return readOpenedTarget(name, lines, out);
}

namespace {

TargetRead restoreTarget(const mg::Text& name, FileReplacer& out) {
  if (!out.restoreInterrupted()) {
    reportNotUpdated(name, out.reason().c_str());
    return TargetRead::reported;
  }
  if (out.restoredFromJournal())
    reportPage(Page::restored, name.chars(), nullptr, "%s restored from an interrupted run", name.chars());
  return TargetRead::read;
}

}  // namespace

TargetRead readOpenedTarget(const mg::Text& name, mg::Array& lines, FileReplacer& out) {
  if (restoreTarget(name, out) != TargetRead::read) {
    lines.clear();
    return TargetRead::reported;
  }
  // The lines of the previous target lend their storage to this one's.
  mg::Array::LineRead read = lines.readFrom(out.fd());
  const char* problem = nullptr;
  if (read.error != 0) {
    problem = mg::platform::errorText(read.error);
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

void PageBytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  std::unique_ptr<char[]> larger(new char[capacity]);
  if (size_ > 0) std::memcpy(larger.get(), data_.get(), size_);
  data_ = std::move(larger);
  capacity_ = capacity;
}

void PageBytes::release() {
  data_.reset();
  capacity_ = 0;
  size_ = 0;
}

TargetRead readOpenedBytes(const mg::Text& name, PageBytes& bytes, FileReplacer& out) {
  // One byte more than the file holds, so that a file that grew meanwhile
  // shows without a second look.
  if (restoreTarget(name, out) != TargetRead::read) return TargetRead::reported;
  const std::size_t expected = static_cast<std::size_t>(out.originalSize());
  bytes.setSize(0);
  bytes.reserve(expected + 1);
  std::size_t got = 0;
  const char* problem = nullptr;
  for (;;) {
    // One read usually takes the whole file: it gives no more than the file's
    // size exactly when the file did not grow, and only a shorter answer
    // needs another read to tell the end from a pause.
    long n = mg::platform::os().read(out.fd(), bytes.data() + got, bytes.capacity() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = mg::platform::errorText(errno);
      break;
    }
    got += static_cast<std::size_t>(n);
    bytes.setSize(got);
    if (n == 0 || got == expected) break;
    if (got == bytes.capacity()) bytes.reserve(bytes.capacity() * 2);  // it grew: read on, to tell so below
  }
  if (problem == nullptr && std::memchr(bytes.data(), '\0', got) != nullptr) {
    problem = "file holds a zero byte";
  } else if (problem == nullptr && got != expected) {
    // Someone is writing it right now: what was read is not the whole page.
    problem = "file changed while it was read";
  }
  if (problem != nullptr) {
    out.abandon();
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
