// The parallel yardstick for the whole-tool benchmark: the per-page job of page_job.hpp spread
// over one forked process per processor.
//
// The parent lists <root> first, as bare_loop does (depth first, entries starting with "."
// skipped, files ending in ".html"), keeping every folder open. Then it forks one worker per
// processor the process may run on (or [workers] of them), and each worker claims the next 16
// pages from a counter in shared memory until none are left. Each worker writes its
// temporaries under a name of its own, so two of them never meet in one folder.
//
// Usage: parallel_loop <blockfile> <root> [workers]
// Exit status 0 when every worker finished; 1 for bad arguments, an unreadable block file or
// root, or a worker that could not be started or did not end well.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/page_job.hpp"

namespace {

constexpr std::size_t kChunk = 16;

struct Page {
  int dirFd;
  std::size_t name;  // offset of the name in names
};

std::vector<Page> pages;
std::string names;  // the pages' names, each ended by a zero byte

void list(int dirFd) {
  const std::vector<std::string> folders = bench::listFolder(dirFd, [&](const char* name) {
    pages.push_back({dirFd, names.size()});
    names.append(name).push_back('\0');
  });
  for (const std::string& name : folders) {
    const int child = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) list(child);
  }
}

int processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

void work(std::atomic<std::size_t>& next, const std::string& block, int index) {
  const std::string tempName = ".parallel_loop." + std::to_string(index) + ".tmp";
  bench::PageBuffer buffer;
  for (;;) {
    const std::size_t first = next.fetch_add(kChunk, std::memory_order_relaxed);
    if (first >= pages.size()) return;
    const std::size_t last = first + kChunk < pages.size() ? first + kChunk : pages.size();
    for (std::size_t i = first; i < last; ++i) {
      bench::graftPage(pages[i].dirFd, names.c_str() + pages[i].name, block, buffer, tempName.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: parallel_loop <blockfile> <root> [workers]\n");
    return 1;
  }
  const int workers = argc == 4 ? std::atoi(argv[3]) : processors();
  if (workers < 1) {
    std::fprintf(stderr, "parallel_loop: the workers are a whole number from 1, not %s\n", argv[3]);
    return 1;
  }
  std::string block;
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
  list(root);

  void* shared =
      ::mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  auto* next = new (shared) std::atomic<std::size_t>(0);
  static_assert(std::atomic<std::size_t>::is_always_lock_free, "the counter is shared between processes");

  int status = 0;
  std::vector<pid_t> started;
  for (int i = 0; i < workers; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      work(*next, block, i);
      ::_exit(0);
    }
    if (pid < 0) {
      std::perror("fork");
      status = 1;
      break;
    }
    started.push_back(pid);
  }
  for (const pid_t pid : started) {
    int how = 0;
    if (::waitpid(pid, &how, 0) != pid || !WIFEXITED(how) || WEXITSTATUS(how) != 0) status = 1;
  }
  return status;
}
