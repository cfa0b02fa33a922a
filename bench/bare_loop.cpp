// The single-thread yardstick for the whole-tool benchmark: the fastest one thread can graft a
// block into every page of a tree (the job of page_job.hpp).
//
// Walks <root> depth first with opendir/readdir, skipping every entry whose name starts with
// ".", and does the job on each file whose name ends in ".html".
//
// Usage: bare_loop <blockfile> <root>
// Exit status 0 when the walk ran; 1 for bad arguments or an unreadable block file or root.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/page_job.hpp"

namespace {

constexpr char kTempName[] = ".bare_loop.tmp";

std::string block;
bench::PageBuffer buffer;

// The names are taken before any page is renamed, so a page replaced during the walk is
// never listed twice.
void walk(int dirFd) {
  std::vector<std::string> files;
  const std::vector<std::string> folders =
      bench::listFolder(dirFd, [&](const char* name) { files.emplace_back(name); });
  for (const std::string& name : files) bench::graftPage(dirFd, name.c_str(), block, buffer, kTempName);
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
  if (!bench::loadBlock(argv[1], block)) {
    std::perror(argv[1]);
    return 1;
  }
  const int root = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::perror(argv[2]);
    return 1;
  }
  bench::raiseDescriptorLimit();
  walk(root);
  ::close(root);
  return 0;
}
