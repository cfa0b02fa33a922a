// The line-file format of Array: one text value per line, each keeping its line feed, written
// back value by value with nothing added.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "runtime/platform/env.hpp"
#include "runtime/platform/os.hpp"

namespace mg {

namespace {

// A line longer than this (line feed included) is stored as several pieces of exactly this
// many bytes, the last one holding the rest.
constexpr size_t maxPiece = 65535;
// Bytes taken from the file per read; pieces are cut from it without a copy.
constexpr size_t readChunk = size_t{1} << 18;

// Room for the lines of a big file, guessed from its size and the first read, so that the
// element list is not grown (and moved) step by step. Room that stays unused costs address
// space, not memory: it is never touched. Lines count as at least minLineGuess bytes long,
// which bounds the guess. The size is only a hint; the reading never depends on it.
void reserveLines(std::vector<Dyn>& values, int fd, size_t firstRead, size_t linesSoFar) {
  constexpr size_t minLineGuess = 32;
  platform::FileInfo info;
  if (platform::os().fileInfo(fd, info) != 0 || info.size <= static_cast<int64_t>(firstRead)) return;
  size_t average = firstRead / (linesSoFar == 0 ? 1 : linesSoFar);
  if (average < minLineGuess) average = minLineGuess;
  size_t rest = (static_cast<size_t>(info.size) - firstRead) / average;
  size_t wanted = linesSoFar + rest + rest / 32 + 16;
  if (wanted <= values.capacity() || wanted > values.max_size()) return;
  try {
    values.reserve(wanted);
  } catch (const std::bad_alloc&) {
    // Only a hint (a sparse file may claim far more than it holds): grow as needed.
  }
}

}  // namespace

int64_t Array::readFile(const char* path) {
  if (path == nullptr) return -1;
  int fd = platform::openRetrying(platform::kWorkingDirectory, path, platform::kReadOnly);
  if (fd < 0) return -1;
  LineRead read = readFrom(fd);
  platform::os().close(fd);
  // A directory opens on this system but cannot be read: a file whose first read fails
  // counts as one that cannot be opened, and the Array keeps its content.
  if (read.error != 0 && read.bytes == 0) return -1;
  return read.kept;
}

Array::LineRead Array::readFrom(int fd) {
  LineRead result;
  // One buffer for every call, made on first use: a block of this size made and freed
  // per file costs more than reading a small file does.
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer.reset(new char[readChunk]);
  long n = platform::readFull(fd, buffer.get(), readChunk);
  if (n < 0) {
    result.error = errno;
    return result;
  }

  // The elements already here are overwritten in order and the ones left over dropped
  // at the end; meanwhile every key stays automatic, so the Array is whole at any time.
  keys_.release();
  sequentialKeys_ = true;
  cursor_ = 0;
  nextKey_ = size();
  int32_t filled = 0;
  // A piece's text ends at its first NUL byte; the rest of the piece is dropped.
  auto store = [&](const char* s, size_t length, bool mayHoldNul) {
    size_t textLength = length;
    if (mayHoldNul) {
      const void* nul = std::memchr(s, '\0', length);
      if (nul != nullptr) {
        textLength = static_cast<size_t>(static_cast<const char*>(nul) - s);
        result.zeroByte = true;
      }
    }
    storeTextPiece(filled++, s, static_cast<int32_t>(textLength));
    result.kept += static_cast<int64_t>(textLength);
  };

  // The start of a piece that a read cut off; it never reaches maxPiece bytes.
  std::string pending;
  bool firstRead = true;
  while (n > 0) {
    result.bytes += n;
    const char* p = buffer.get();
    const char* end = p + n;
    // One scan of the whole read spares one per line in the usual case of no NUL.
    bool holdsNul = std::memchr(p, '\0', static_cast<size_t>(n)) != nullptr;
    while (p < end) {
      size_t room = maxPiece - pending.size();
      size_t available = static_cast<size_t>(end - p);
      size_t window = available < room ? available : room;
      const char* feed = static_cast<const char*>(std::memchr(p, '\n', window));
      size_t take;
      if (feed != nullptr) {
        take = static_cast<size_t>(feed - p) + 1;
      } else if (window == room) {
        take = room;  // a full piece without a line feed
      } else {
        pending.append(p, available);
        break;
      }
      if (pending.empty()) {
        store(p, take, holdsNul);
      } else {
        pending.append(p, take);
        store(pending.data(), pending.size(), true);
        pending.clear();
      }
      p += take;
    }
    if (firstRead && static_cast<size_t>(n) == readChunk)
      reserveLines(values_, fd, readChunk, static_cast<size_t>(filled));
    firstRead = false;
    // A short read means the end of the file: no second read is needed to learn that.
    if (static_cast<size_t>(n) < readChunk) break;
    n = platform::readFull(fd, buffer.get(), readChunk);
    if (n < 0) result.error = errno;
  }
  if (!pending.empty()) store(pending.data(), pending.size(), true);
  values_.erase(values_.begin() + filled, values_.end());
  nextKey_ = size();
  return result;
}

void Array::storeTextPiece(int32_t index, const char* s, int32_t length) {
  if (index == size()) {
    appendTextPiece(s, length);
    return;
  }
  Dyn& value = values_[static_cast<size_t>(index)];
  // A Text that has handed out a charAt slot is replaced, so every line read starts
  // with an empty slot as a new Text does.
  Text* text = value.textPointer();
  if (text != nullptr && text->charAtSlot() == nullptr && text->assignIfRoom(s, length)) return;
  value = Dyn::adoptText(Text::makeHeap(s, length));
}

bool Array::writeFile(const char* path) const {
  if (path == nullptr) return false;
  std::FILE* file = platform::openStream(path, "wb");
  if (file == nullptr) return false;
  bool ok = true;
  for (const Dyn& value : values_) {
    const char* chars;
    size_t length;
    if (const Text* text = value.textPointer(); text != nullptr) {
      chars = text->chars();
      length = static_cast<size_t>(text->length());
    } else {
      chars = value.toChars();
      length = std::strlen(chars);
    }
    if (length > 0 && std::fwrite(chars, 1, length, file) != length) {
      ok = false;
      break;
    }
  }
  // A failed flush or close means the bytes may not be there: report it, never success.
  if (platform::closeStream(file) != 0) ok = false;
  return ok;
}

}  // namespace mg
