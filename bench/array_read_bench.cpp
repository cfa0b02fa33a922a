// Reading a line file of one million lines (about 70 MB) with Array::readFile, against the
// baseline of std::getline into a std::vector<std::string>, measured side by side in one run;
// then walking the lines with item(k) for k = 0..n-1.
//
// Each reader runs in a child process of its own, so its peak memory is measured alone: the
// figure is the child's peak resident size minus its resident size before reading. Times are
// the best of three reads of the file (which is in the page cache after it is written).
//
// Usage: array_read_bench [lines]   (default 1000000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/arrays/array.hpp"

namespace {

struct Figures {
  double seconds = 0;        // best of three reads
  double peakMegabytes = 0;  // peak resident growth during the reads
  double walkSeconds = 0;    // item(k) for every k (Array only)
  long lines = 0;
};

long residentKilobytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  long pages = 0;
  long resident = 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

Figures readWithGetline(const char* path) {
  Figures f;
  long before = residentKilobytes();
  f.seconds = 1e9;
  for (int run = 0; run < 3; ++run) {
    double start = now();
    std::vector<std::string> lines;
    {
      std::ifstream in(path);
      std::string line;
      while (std::getline(in, line)) lines.push_back(line);
    }
    double elapsed = now() - start;
    if (elapsed < f.seconds) f.seconds = elapsed;
    f.lines = static_cast<long>(lines.size());
  }
  f.peakMegabytes = static_cast<double>(peakKilobytes() - before) / 1024.0;
  return f;
}

Figures readWithArray(const char* path) {
  Figures f;
  long before = residentKilobytes();
  f.seconds = 1e9;
  for (int run = 0; run < 3; ++run) {
    double start = now();
    mg::Array lines;
    lines.readFile(path);
    double elapsed = now() - start;
    if (elapsed < f.seconds) f.seconds = elapsed;
    f.lines = lines.size();
    if (run == 2) {
      double walkStart = now();
      long bytes = 0;
      for (int32_t k = 0; k < lines.size(); ++k) bytes += lines.item(k).size();
      f.walkSeconds = now() - walkStart;
      if (bytes == 0) f.lines = -1;
    }
  }
  f.peakMegabytes = static_cast<double>(peakKilobytes() - before) / 1024.0;
  return f;
}

// Runs reader in a child process and brings its figures back through a pipe.
bool measure(Figures (*reader)(const char*), const char* path, Figures& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(fds[0]);
    Figures f = reader(path);
    ssize_t written = write(fds[1], &f, sizeof f);
    _exit(written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
  }
  close(fds[1]);
  ssize_t got = read(fds[0], &out, sizeof out);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return got == static_cast<ssize_t>(sizeof out) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  long lineCount = argc > 1 ? std::atol(argv[1]) : 1000000;
  char dir[] = "/tmp/mg_array_bench_XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string path = std::string(dir) + "/lines.txt";
  {
    // Lines of 70 bytes each, line feed included, with varying contents.
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (long i = 0; i < lineCount; ++i) {
      line = "<li><a href=\"page" + std::to_string(i) + ".htm\">Page " + std::to_string(i % 977) + "</a></li>";
      line.resize(69, ' ');
      line += '\n';
      out << line;
    }
  }

  Figures baseline;
  Figures array;
  bool ok = measure(readWithGetline, path.c_str(), baseline) && measure(readWithArray, path.c_str(), array);
  std::remove(path.c_str());
  rmdir(dir);
  if (!ok) {
    std::fprintf(stderr, "a measuring child failed\n");
    return 1;
  }

  double megabytes = static_cast<double>(lineCount) * 70.0 / 1e6;
  std::printf("file: %ld lines, %.1f MB\n", lineCount, megabytes);
  std::printf("%-40s %10s %12s\n", "reader", "time (s)", "peak (MB)");
  std::printf("%-40s %10.3f %12.1f\n", "baseline std::getline -> vector<string>", baseline.seconds,
              baseline.peakMegabytes);
  std::printf("%-40s %10.3f %12.1f\n", "Array::readFile", array.seconds, array.peakMegabytes);
  std::printf("ratio Array/baseline: time %.2fx, peak memory %.2fx (target: at most 2x each)\n",
              array.seconds / baseline.seconds, array.peakMegabytes / baseline.peakMegabytes);
  std::printf("walk item(k), k = 0..%ld: %.3f s (%.1f ns per item)\n", array.lines - 1, array.walkSeconds,
              array.walkSeconds * 1e9 / static_cast<double>(array.lines));
  if (baseline.lines != array.lines) {
    std::printf("line counts differ: baseline %ld, Array %ld\n", baseline.lines, array.lines);
    return 1;
  }
  return 0;
}
