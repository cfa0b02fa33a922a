#include "tool/settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/arrays/array.hpp"
#include "runtime/arrays/array_utils.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/fs/path_texts.hpp"
#include "tool/mgraft.hpp"

namespace mgraft {

namespace {

enum class Read { whole, unreadable, notRegular };

// Reads the whole settings file into `bytes`. The file is opened once and
// judged by that open descriptor: opening does not wait (a FIFO would wait for
// a writer), and only a regular file is read (a FIFO could block the run and a
// device could feed it without end). A symbolic link is followed: the folder is
// the user's own. A directory, which the line reader cannot read, counts as
// unreadable.
Read readSettingsFile(const char* path, std::string& bytes) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Read::unreadable;
  struct stat st {};
  Read result = Read::whole;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    result = Read::unreadable;
  } else if (!S_ISREG(st.st_mode)) {
    result = Read::notRegular;
  } else {
    char buffer[16384];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        // Half a file could apply some keys and not others: none is taken.
        result = Read::unreadable;
        break;
      }
    }
  }
  ::close(fd);
  return result;
}

// The file's lines, each keeping its line feed; a line's text ends at a zero
// byte, as in every line file. A leading UTF-8 byte-order mark is an editor's
// mark, not part of the first key: it is skipped.
mg::Array linesOf(const std::string& bytes) {
  mg::Array lines;
  std::size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < bytes.size()) {
    std::size_t feed = bytes.find('\n', at);
    std::size_t end = feed == std::string::npos ? bytes.size() : feed + 1;
    const char* piece = bytes.data() + at;
    const void* zero = std::memchr(piece, '\0', end - at);
    std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - piece) : end - at;
    // A text holds at most INT32_MAX bytes; a longer line is cut, never wrapped.
    if (length > static_cast<std::size_t>(INT32_MAX)) length = static_cast<std::size_t>(INT32_MAX);
    lines.push(mg::Dyn(mg::Text(piece, static_cast<std::int32_t>(length))));
    at = end;
  }
  return lines;
}

}  // namespace

void loadSettings(const mg::Text& name) {
  mg::Text path = mg::changeExtension(name, mg::Text("ini"));
  if (!mg::fileExists(path)) return;

  std::string bytes;
  Read read = readSettingsFile(path.chars(), bytes);
  if (read == Read::notRegular) {
    std::printf("%s is not a regular file, ignored\n", path.chars());
    return;
  }
  mg::Array lines;
  if (read == Read::whole) lines = linesOf(bytes);
  if (lines.size() == 0) {
    std::printf("%s file not loaded\n", path.chars());
    return;
  }

  lines.reset();
  do {
    mg::Text line = mg::Text::trim(lines.current().toText());
    if (line.isEmpty() || line.charAt(0) == "#") continue;
    // The key ends at the first "="; the value may hold further ones.
    std::int32_t equals = line.find("=", 0);
    if (equals < 0) continue;
    mg::Text key = mg::Text::trim(mg::Text::slice(line, 0, equals, false));
    mg::Text value = mg::Text::trim(mg::Text::slice(line, equals + 1, -1, true));
    if (key.compare("start") == 0) {
      startMarker = value;
    } else if (key.compare("end") == 0) {
      endMarker = value;
    } else if (key.compare("extensions") == 0 || key.compare("extension") == 0) {
      // Items are not trimmed: "htm, html" gives " html", which no file matches.
      extensions = mg::split(value.chars(), ",");
    }
  } while (lines.advance());
}

}  // namespace mgraft
