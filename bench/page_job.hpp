// The per-page job of the yardsticks (bare_loop.cpp, parallel_loop.cpp): the fastest way to
// graft a block into one page, with nothing the tool owes its users (no line list, no messages,
// no checks of owners, links or zero bytes, no report of failures).
//
// It reads the page whole into the caller's buffer, which grows to the largest page and is
// kept; finds the line holding "<!--XSTARTX-->" and the first line at or after it holding
// "<!--XENDX-->" (memmem over the buffer, so the end marker may share the start line); and
// writes the bytes before the start line, the block and the bytes after the end line into a
// temporary file in the page's folder, which it renames over the page. A page without both
// markers, and one that cannot be read, is left alone without a word.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

constexpr char kStartMarker[] = "<!--XSTARTX-->";
constexpr char kEndMarker[] = "<!--XENDX-->";

struct PageBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;
};

inline bool endsWithHtml(const char* name) {
  const std::size_t length = std::strlen(name);
  return length >= 5 && std::memcmp(name + length - 5, ".html", 5) == 0;
}

// Reads the open file whole into the buffer; gives its size, or -1.
inline long readWhole(int fd, PageBuffer& buffer) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  if (size > buffer.capacity) {
    std::free(buffer.data);
    buffer.capacity = size + size / 4;
    buffer.data = static_cast<char*>(std::malloc(buffer.capacity));
    if (buffer.data == nullptr) std::abort();
  }
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer.data + got, size - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

// tempName starts with "." so a listing never picks the temporary up; each process that
// works in the same folder at once needs its own.
inline void graftPage(int dirFd, const char* name, const std::string& block, PageBuffer& buffer, const char* tempName) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const long size = readWhole(fd, buffer);
  ::close(fd);
  if (size <= 0) return;
  char* const begin = buffer.data;
  char* const end = buffer.data + size;

  char* start = static_cast<char*>(::memmem(begin, end - begin, kStartMarker, sizeof kStartMarker - 1));
  if (start == nullptr) return;
  char* startLine = static_cast<char*>(::memrchr(begin, '\n', start - begin));
  startLine = startLine == nullptr ? begin : startLine + 1;
  char* close = static_cast<char*>(::memmem(startLine, end - startLine, kEndMarker, sizeof kEndMarker - 1));
  if (close == nullptr) return;
  char* afterEnd = static_cast<char*>(std::memchr(close, '\n', end - close));
  afterEnd = afterEnd == nullptr ? end : afterEnd + 1;

  const int out = ::openat(dirFd, tempName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return;
  iovec parts[3] = {{begin, static_cast<std::size_t>(startLine - begin)},
                    {const_cast<char*>(block.data()), block.size()},
                    {afterEnd, static_cast<std::size_t>(end - afterEnd)}};
  const ssize_t wanted = static_cast<ssize_t>(parts[0].iov_len + parts[1].iov_len + parts[2].iov_len);
  const ssize_t written = ::writev(out, parts, 3);
  ::close(out);
  if (written == wanted) {
    ::renameat(dirFd, tempName, dirFd, name);
  } else {
    ::unlinkat(dirFd, tempName, 0);
  }
}

// The yardsticks keep one descriptor per folder on the way down (a chain of 10,000 folders
// holds 10,000), so they take every descriptor the hard limit allows.
inline void raiseDescriptorLimit() {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Reads the block file whole; false when it cannot be read.
inline bool loadBlock(const char* path, std::string& block) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  PageBuffer buffer;
  const long size = readWhole(fd, buffer);
  ::close(fd);
  if (size >= 0) block.assign(buffer.data, static_cast<std::size_t>(size));
  std::free(buffer.data);
  return size >= 0;
}

// Lists the open folder `dirFd` once: calls onPage(name) for each regular file named *.html
// and returns the names of its subfolders. Hidden entries (a leading dot) are left out.
template <class OnPage>
std::vector<std::string> listFolder(int dirFd, OnPage onPage) {
  std::vector<std::string> folders;
  const int listFd = ::dup(dirFd);
  if (listFd < 0) return folders;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return folders;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      folders.emplace_back(entry->d_name);
    } else if (type == DT_REG && endsWithHtml(entry->d_name)) {
      onPage(entry->d_name);
    }
  }
  ::closedir(dir);
  return folders;
}

}  // namespace bench
