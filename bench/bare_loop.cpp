// The yardstick for the whole-tool benchmark: the fastest a single thread can graft a block
// into every page of a tree, with nothing the tool owes its users (no line list, no messages,
// no checks of owners, links or zero bytes, no report of failures).
//
// Walks <root> depth first with opendir/readdir, skipping every entry whose name starts with
// ".". For each file whose name ends in ".html" it reads the page whole into one buffer, which
// is reused from page to page; finds the line holding "<!--XSTARTX-->" and the first line at or
// after it holding "<!--XENDX-->" (memmem over the buffer, so the end marker may share the
// start line); and writes the bytes before the start line, the whole content of <blockfile>
// and the bytes after the end line into a temporary file in the page's folder, which it
// renames over the page. Pages without both markers, and every entry that cannot be read, are
// left alone without a word. The temporary name starts with "." so a listing never picks it up.
//
// Usage: bare_loop <blockfile> <root>
// Exit status 0 when the walk ran; 1 for bad arguments or an unreadable block file or root.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char startMarker[] = "<!--XSTARTX-->";
constexpr char endMarker[] = "<!--XENDX-->";
constexpr char tempName[] = ".bare_loop.tmp";

std::string block;
char* buffer = nullptr;  // the page in hand; grows to the largest page and is kept
std::size_t capacity = 0;

bool endsWithHtml(const char* name) {
  const std::size_t length = std::strlen(name);
  return length >= 5 && std::memcmp(name + length - 5, ".html", 5) == 0;
}

// Reads the open file whole into buffer; gives its size, or -1.
long readWhole(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  if (size > capacity) {
    std::free(buffer);
    capacity = size + size / 4;
    buffer = static_cast<char*>(std::malloc(capacity));
    if (buffer == nullptr) std::abort();
  }
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long>(got);
}

void graftPage(int dirFd, const char* name) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const long size = readWhole(fd);
  ::close(fd);
  if (size <= 0) return;
  char* const begin = buffer;
  char* const end = buffer + size;

  char* start = static_cast<char*>(::memmem(begin, end - begin, startMarker, sizeof startMarker - 1));
  if (start == nullptr) return;
  char* startLine = static_cast<char*>(::memrchr(begin, '\n', start - begin));
  startLine = startLine == nullptr ? begin : startLine + 1;
  char* close = static_cast<char*>(::memmem(startLine, end - startLine, endMarker, sizeof endMarker - 1));
  if (close == nullptr) return;
  char* afterEnd = static_cast<char*>(std::memchr(close, '\n', end - close));
  afterEnd = afterEnd == nullptr ? end : afterEnd + 1;

  const int out = ::openat(dirFd, tempName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return;
  iovec parts[3] = {{begin, static_cast<std::size_t>(startLine - begin)},
                    {block.data(), block.size()},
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

// The names are taken before any page is renamed, so a page replaced during the walk is
// never listed twice.
void walk(int dirFd) {
  const int listFd = ::dup(dirFd);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> files;
  std::vector<std::string> folders;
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
      files.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : files) graftPage(dirFd, name.c_str());
  for (const std::string& name : folders) {
    const int child = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0) continue;
    walk(child);
    ::close(child);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_loop <blockfile> <root>\n");
    return 1;
  }
  const int blockFd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (blockFd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const long blockSize = readWhole(blockFd);
  ::close(blockFd);
  if (blockSize < 0) {
    std::perror(argv[1]);
    return 1;
  }
  block.assign(buffer, static_cast<std::size_t>(blockSize));

  const int root = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::perror(argv[2]);
    return 1;
  }
  walk(root);
  ::close(root);
  return 0;
}
