#include "runtime/fs/files.hpp"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/fs/file_status.hpp"
#include "runtime/platform/os.hpp"
#include "runtime/values/dyn.hpp"
#include "runtime/values/globals.hpp"

namespace mg {

constinit thread_local FileStatus fileStatus;

namespace {

// Lines come in pieces of at most this many characters plus the terminator.
constexpr int kLineBuffer = 2048;

enum class PathKind { directory, link, file, unknown };

// The link test is made only for a listable directory, so a link to a readable file comes out as
// file and a dangling link as unknown.
PathKind kindOf(const char* path) {
  if (path == nullptr) return PathKind::unknown;
  switch (platform::probePath(path)) {
    case platform::PathProbe::listableDirectory:
      return platform::isSymbolicLink(path) ? PathKind::link : PathKind::directory;
    case platform::PathProbe::readableFile:
      return PathKind::file;
    case platform::PathProbe::neither:
      break;
  }
  return PathKind::unknown;
}

const char* wordOf(PathKind kind) {
  switch (kind) {
    case PathKind::directory:
      return "dir";
    case PathKind::link:
      return "link";
    case PathKind::file:
      return "file";
    case PathKind::unknown:
      break;
  }
  return "unknow";
}

void narrowStatus(const platform::StreamStatus& in, FileStatus& out) {
  // Each field keeps the low bits that fit its width (see file_status.hpp).
  out.device = static_cast<std::uint32_t>(in.device);
  out.inode = static_cast<std::uint16_t>(in.inode);
  out.mode = static_cast<std::uint16_t>(in.mode);
  out.links = static_cast<std::int16_t>(in.links);
  out.user = static_cast<std::int16_t>(in.user);
  out.group = static_cast<std::int16_t>(in.group);
  out.rdev = static_cast<std::uint32_t>(in.rdev);
  // A size of 3000000000 bytes is stored as 3000000000 - 4294967296 = -1294967296.
  out.size = static_cast<std::int32_t>(in.size);
  out.accessTime = in.accessTime;
  out.modifyTime = in.modifyTime;
  out.changeTime = in.changeTime;
}

// Writes the last `width` decimal digits of a non-negative value, zeros in
// front; every year a 32-bit count of seconds reaches has four digits.
void putDigits(char* at, int width, int value) {
  // Fills from the right: 7 with width 2 writes '7' at index 1, then '0' at index 0. Higher digits
  // that do not fit are dropped, and no terminator is written.
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

void reportCannotOpen(const char* path) {
  // A report that cannot be written is lost: nothing is left to tell.
  (void)std::fprintf(stderr, "Cannot open %s\n", path != nullptr ? path : "");
}

std::FILE* openFile(const char* path, const char* mode) {
  std::FILE* stream = nullptr;
  if (path != nullptr && mode != nullptr) stream = platform::openStream(path, mode);
  // Set on every call, null arguments included, so a caller has to read it before the next open.
  runtimeStatus = Dyn(stream != nullptr);
  return stream;
}

std::FILE* openFile(const Text& path, const Text& mode) { return openFile(path.chars(), mode.chars()); }

std::FILE* openFile(const Text& path, const char* mode) { return openFile(path.chars(), mode); }

int32_t seekFile(std::FILE* stream, int32_t offset) {
  if (stream == nullptr) return -1;
  return platform::seekStream(stream, static_cast<long>(offset));
}

Text readLine(std::FILE* stream) {
  if (stream == nullptr) return Text();
  char buffer[kLineBuffer];
  // The size passed includes the terminator, so a line of 3000 characters arrives as 2047 and then
  // 953.
  const int stored = platform::readStreamLine(stream, buffer, kLineBuffer);
  if (stored <= 0) return Text();
  return Text(buffer, stored);
}

char* readBytes(std::FILE* stream, int32_t count) {
  // A negative count becomes 0 before the conversion, which would otherwise turn it into a huge
  // size. Even the zero-length buffer has to be released with delete[].
  const std::size_t size = count > 0 ? static_cast<std::size_t>(count) : 0;
  // Value-initialised, so bytes a short read leaves behind are zero.
  char* buffer = new char[size]();
  if (stream != nullptr && size > 0) platform::readStream(stream, buffer, size);
  return buffer;
}

int32_t writeText(std::FILE* stream, const char* s) {
  if (stream == nullptr || s == nullptr) return 0;
  const std::size_t size = std::strlen(s);
  if (size == 0) return 0;
  return platform::writeStream(stream, s, size) ? 1 : 0;
}

int32_t writeText(std::FILE* stream, const Text& text) {
  if (stream == nullptr || text.isEmpty()) return 0;
  // Writes by the stored length, where the character-string form measures up to the first NUL.
  return platform::writeStream(stream, text.chars(), static_cast<std::size_t>(text.length())) ? 1 : 0;
}

bool fileExists(const char* path) { return path != nullptr && platform::pathAccessible(path); }

bool fileExists(const Text& path) { return fileExists(path.chars()); }

Text fileType(const char* path) { return Text(wordOf(kindOf(path))); }

Text fileType(const Text& path) { return fileType(path.chars()); }

bool isDirectory(const Text& path) { return kindOf(path.chars()) == PathKind::directory; }

bool isFile(const Text& path) { return kindOf(path.chars()) == PathKind::file; }

bool readFileStatus(const char* path) {
  platform::StreamStatus status;
  bool statusRead = false;
  // Two results come back: the return value tells whether the path opened, statusRead whether its
  // status was obtained. Only the first decides between true and false here.
  if (path == nullptr || !platform::probeReadable(path, &status, &statusRead)) {
    reportCannotOpen(path);
    return false;
  }
  if (statusRead) {
    narrowStatus(status, fileStatus);
  } else {
    // Clears the record so that the previous file's values are not taken for this one's.
    fileStatus = FileStatus{};
  }
  return true;
}

double fileSize(const char* path) {
  if (!readFileStatus(path)) return 0.0;
  // Read back after narrowing, so the sign follows the 32-bit field. A result of 0 can mean an
  // empty file, a failed open or a status the system did not give.
  return static_cast<double>(fileStatus.size);
}

int32_t fileTime(const char* path) {
  if (!readFileStatus(path)) return 0;
  return static_cast<int32_t>(fileStatus.modifyTime);
}

char* timeText(int32_t seconds) {
  constexpr std::size_t kSize = 26;  // 25 characters and the terminator
  char* text = new char[kSize];
  // The template supplies the separators, the fixed suffix and the terminator; the calls below
  // replace digits only.
  std::memcpy(text, "0000-00-00T00:00:00+00:00", kSize);
  std::tm local{};
  // A time the system cannot convert keeps the zeros rather than stale fields.
  if (!platform::localTime(seconds, local)) return text;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give "2024-01". The offsets step over
  // the separators at 4, 7, 10, 13 and 16.
  putDigits(text, 4, local.tm_year + 1900);
  putDigits(text + 5, 2, local.tm_mon + 1);
  putDigits(text + 8, 2, local.tm_mday);
  putDigits(text + 11, 2, local.tm_hour);
  putDigits(text + 14, 2, local.tm_min);
  putDigits(text + 17, 2, local.tm_sec);
  return text;
}

}  // namespace mg
