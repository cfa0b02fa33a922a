// The stream loops over the C library, the same on every system.
#include "runtime/platform/stdio_streams.hpp"

#include <cerrno>
#include <cstdio>

namespace mg::platform::stdio {

int readLine(std::FILE* stream, char* buffer, int capacity) {
  int stored = 0;
  // One byte stays free for the terminator: with capacity 4, "abcdef\n" comes out as "abc", "def",
  // then "\n".
  while (stored < capacity - 1) {
    errno = 0;
    const int c = std::getc(stream);
    if (c == EOF) {
      if (!std::ferror(stream)) break;
      if (errno == EINTR) {
        // The error indicator is sticky: left set, a later end of file would pass for a failure.
        std::clearerr(stream);
        continue;
      }
      buffer[0] = '\0';
      return -1;
    }
    buffer[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[stored] = '\0';
  return stored;
}

std::size_t read(std::FILE* stream, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    errno = 0;
    done += std::fread(buffer + done, 1, size - done, stream);
    // A short count without the error indicator means end of file; after a real failure the
    // indicator stays set, which tells the two apart.
    if (done == size || !std::ferror(stream) || errno != EINTR) break;
    std::clearerr(stream);
  }
  return done;
}

bool write(std::FILE* stream, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // Cleared so a stale EINTR cannot make another failure look retryable.
    errno = 0;
    done += std::fwrite(data + done, 1, size - done, stream);
    if (done == size) break;
    if (errno != EINTR) return false;
    std::clearerr(stream);
  }
  return true;
}

}  // namespace mg::platform::stdio
