// Helpers for the end-to-end tests of mgraft: temporary trees, byte-exact file
// access, and running the built binary in a directory with its output captured.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tooltest {

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Names in a directory, "." and ".." left out, sorted.
inline std::vector<std::string> namesIn(const std::string& dir);

// A fresh directory under the system's temporary folder, removed with all its
// contents (permissions restored first) when the object goes.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mgraft-e2e-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr) {
      char real[PATH_MAX];
      path_ = ::realpath(buf.data(), real) != nullptr ? real : buf.data();
    }
  }
  ~TempDir() {
    if (path_.empty()) return;
    ::nftw(path_.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
      if (type == FTW_D || type == FTW_DNR) ::chmod(p, (st->st_mode & 07777) | 0700);
      return 0;
    }, 32, FTW_PHYS);
    ::nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) {
      ::remove(p);
      return 0;
    }, 32, FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& rel) const { return path_ + "/" + rel; }
  // Writes a file, making its parent folders.
  void put(const std::string& rel, const std::string& bytes) const {
    std::string full = at(rel);
    for (std::string::size_type i = path_.size() + 1; (i = full.find('/', i)) != std::string::npos; ++i)
      ::mkdir(full.substr(0, i).c_str(), 0755);
    writeBytes(full, bytes);
  }
  // Makes a folder and its missing parents.
  void mkdirs(const std::string& rel) const {
    std::string full = at(rel) + "/";
    for (std::string::size_type i = path_.size() + 1; (i = full.find('/', i)) != std::string::npos; ++i)
      ::mkdir(full.substr(0, i).c_str(), 0755);
  }
  std::string get(const std::string& rel) const { return readBytes(at(rel)); }

 private:
  std::string path_;
};

inline std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the process did not exit normally
};

struct RunAs {
  uid_t uid = static_cast<uid_t>(-1);  // -1: keep the caller's identity
  gid_t gid = static_cast<gid_t>(-1);
};

// Starts mgraft in `dir` with `args`; its standard output goes to *outFd and
// its standard error to *errFd (the read ends of two pipes). A child that
// cannot take the identity `as` exits with 126, one that cannot enter `dir`
// with 125.
inline pid_t startTool(const std::string& dir, const std::vector<std::string>& args, int* outFd,
                       int* errFd, RunAs as = {}) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
    if (as.uid != static_cast<uid_t>(-1)) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0) ::_exit(126);
    }
    if (::chdir(dir.c_str()) != 0) ::_exit(125);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(MGRAFT_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(MGRAFT_PATH, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  *outFd = out[0];
  *errFd = err[0];
  return pid;
}

// Reads both pipes to their end and waits for the process.
inline RunResult finishTool(pid_t pid, int outFd, int errFd) {
  RunResult r;
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline RunResult runTool(const std::string& dir, const std::vector<std::string>& args, RunAs as = {}) {
  int outFd = -1, errFd = -1;
  pid_t pid = startTool(dir, args, &outFd, &errFd, as);
  if (pid < 0) return {};
  return finishTool(pid, outFd, errFd);
}

// The directory header the walk prints for `path`.
inline std::string header(const std::string& path) {
  return "\n" + path + "\n" + std::string(path.size(), '-') + "\n";
}

inline const std::string kDefaultExtensions =
    "Extensions: htm html php php3 php4 php5 xhtml dhtml asp\n";

inline const std::string kUsage =
    "\n"
    "Markgraft 3.0 - https://markgraft.example/\n"
    "---------------------------------- \n"
    "Insert or update a text into a set of files.\n"
    "Usage:\n"
    "   mgraft [options] sourcefile\n"
    "Options:\n"
    "   #n      digit or letter to select the marker (default is X)\n"
    "   -a      addthe whole source file at top of each page (no marker required)\n"
    "   -r      recursively update content of subdirectories.\n"
    "\n"
    "The code to insert/replace is recognized by markers in source file,\n"
    "and the location in target files is recognized by same markers.\n"
    "A digit or letter may be given as parameter to select a marker.\n"
    "Example:  #1 for the marker <!--XSTART1--> while default is <!--XSTARTX-->\n"
    "The default marker could be changed in mgraft.ini.\n";

// The four lines printed when the source lacks its block.
inline std::string markersMissing(const std::string& source, const std::string& start,
                                  const std::string& end) {
  return "Markers not found in " + source + "\n" +
         "These tags are required both in source and targets:\n" + start +
         " (Start of code to copy)\n" + end + " (End of code to copy)\n";
}

}  // namespace tooltest
