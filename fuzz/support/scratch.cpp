/*
 * Gives a fuzz target its own working directory, plus plain file and line helpers to check results
 * against. Entering the directory records its path, which an exit handler later uses to delete the
 * tree. The line helpers work on bytes in memory only.
 */
#include "fuzz/support/scratch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace fuzzsupport {

namespace {

std::string scratchPath;

// FTW_DEPTH visits contents before their directory, so each directory is empty when its turn
// comes; FTW_PHYS keeps the walk from following symbolic links.
void removeScratch() {
  if (scratchPath.empty()) return;
  ::nftw(
      scratchPath.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) {
        ::remove(p);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

std::string enterScratchDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mg-fuzz-XXXXXX";
  // mkdtemp fills in the X's in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr || ::chdir(name.data()) != 0) {
    std::perror("fuzz scratch directory");
    std::abort();
  }
  scratchPath = name.data();
  std::atexit(removeScratch);
  return scratchPath;
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check below also catches late write errors.
  out.close();
  if (!out) {
    std::perror(path.c_str());
    std::abort();
  }
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void silenceStandardOutput() {
  std::fflush(stdout);
  int fd = ::open("/dev/null", O_WRONLY);
  if (fd >= 0) {
    ::dup2(fd, 1);
    ::close(fd);
  }
}

std::vector<std::string> linePieces(const std::string& bytes) {
  constexpr size_t kPiece = 65535;
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t feed = bytes.find('\n', at);
    size_t end = feed == std::string::npos ? bytes.size() : feed + 1;
    // 65535 bytes and then a line feed give two pieces: the 65535 bytes, then the feed alone.
    if (end - at > kPiece) end = at + kPiece;
    pieces.push_back(bytes.substr(at, end - at));
    at = end;
  }
  return pieces;
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  // readdir promises no order; callers compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Without a NUL, find gives npos and substr keeps the whole piece.
std::string cutAtNul(const std::string& piece) { return piece.substr(0, piece.find('\0')); }

}  // namespace fuzzsupport
