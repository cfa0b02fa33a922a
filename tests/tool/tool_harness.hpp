// Helpers for the end-to-end tests of mgraft: running the built binary in a directory with its
// output captured, as the caller or as another user, and temporary trees that user can reach.
// The folder itself and the byte-exact file helpers are testsupport's (support/temp_dir.hpp).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace tooltest {

using testsupport::exists;
using testsupport::namesIn;
using testsupport::readBytes;
using testsupport::writeBytes;

struct RunAs {
  uid_t uid = static_cast<uid_t>(-1);  // -1: keep the caller's identity
  gid_t gid = static_cast<gid_t>(-1);
  bool other() const { return uid != static_cast<uid_t>(-1); }
};

// The identity of a run that must meet permission checks: root passes them
// all, so a root caller runs the tool as the user nobody; anyone else runs it
// as themselves.
inline RunAs unprivileged() { return ::geteuid() == 0 ? RunAs{65534, 65534} : RunAs{}; }

namespace detail {

// Takes the identity `as` in a child process; false (errno set) when refused.
inline bool takeIdentity(RunAs as) {
  if (!as.other()) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(as.gid) == 0 && ::setuid(as.uid) == 0;
}

inline std::string describe(RunAs as) {
  return as.other() ? "uid " + std::to_string(as.uid) : std::string("the caller");
}

}  // namespace detail

// Whether the user `as` may reach `path` for `mode` (an access() mode such as
// X_OK). A child takes that identity and asks the system, so every rule counts:
// the modes of every folder on the way, access lists, a noexec mount. Empty
// when it may, else the reason.
inline std::string unreachableFor(const std::string& path, int mode, RunAs as) {
  pid_t pid = ::fork();
  if (pid < 0) return std::string("cannot fork: ") + std::strerror(errno);
  if (pid == 0) {
    if (!detail::takeIdentity(as)) ::_exit(126);
    ::_exit(::access(path.c_str(), mode) == 0 ? 0 : std::min(errno, 125));
  }
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
  if (!WIFEXITED(st)) return "the probe as " + detail::describe(as) + " did not finish";
  if (WEXITSTATUS(st) == 0) return "";
  if (WEXITSTATUS(st) == 126) return "cannot take the identity of " + detail::describe(as);
  return detail::describe(as) + " cannot reach " + path + ": " + std::strerror(WEXITSTATUS(st));
}

namespace detail {

// A copy of the binary that one user may run, removed when the test process ends.
struct BinaryCopy {
  std::string folder;
  std::string path;  // empty when no copy could be made
  std::string why;   // then why not
  BinaryCopy() = default;
  BinaryCopy(const BinaryCopy&) = delete;
  BinaryCopy& operator=(const BinaryCopy&) = delete;
  ~BinaryCopy() {
    if (!path.empty()) ::unlink(path.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
  }
};

// Copies `from` into a fresh folder under `base` (folder and binary mode 0755)
// and checks that `as` may run it there. Empty when it worked, else the reason.
inline std::string copyBinary(const std::string& from, const std::string& base, RunAs as, BinaryCopy& copy) {
  std::string folder = testsupport::makeFolder(base, "mgraft-bin-");
  if (folder.empty()) return base + ": " + std::strerror(errno);
  const std::string to = folder + "/mgraft";
  std::string why;
  int in = -1, out = -1;
  if (::chmod(folder.c_str(), 0755) != 0) {
    why = std::string("making ") + folder + " reachable: " + std::strerror(errno);
  } else if ((in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
    why = std::string("reading ") + from + ": " + std::strerror(errno);
  } else if ((out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755)) < 0) {
    why = std::string("making ") + to + ": " + std::strerror(errno);
  }
  char buf[1 << 16];
  while (why.empty()) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) why = std::string("reading ") + from + ": " + std::strerror(errno);
    if (n <= 0) break;
    for (ssize_t at = 0; why.empty() && at < n;) {
      ssize_t w = ::write(out, buf + at, static_cast<std::size_t>(n - at));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) why = std::string("writing the copy: ") + (w < 0 ? std::strerror(errno) : "short write");
      at += w > 0 ? w : 0;
    }
  }
  if (in >= 0) ::close(in);
  if (why.empty() && ::fchmod(out, 0755) != 0) why = std::string("chmod of the copy: ") + std::strerror(errno);
  if (out >= 0 && ::close(out) != 0 && why.empty()) why = std::string("closing the copy: ") + std::strerror(errno);
  if (why.empty()) why = unreachableFor(to, X_OK, as);
  if (!why.empty()) {
    ::unlink(to.c_str());
    ::rmdir(folder.c_str());
    return base + ": " + why;
  }
  copy.folder = folder;
  copy.path = to;
  return "";
}

}  // namespace detail

// The mgraft binary a run as `as` executes. The caller runs MGRAFT_PATH itself;
// another user may be unable to reach it (a build tree in a private home
// folder), so runs as that user execute a copy made once per test process in
// a fresh folder that user can traverse. Empty when no copy could be made;
// *why then says why.
inline std::string toolBinaryFor(RunAs as, std::string* why = nullptr) {
  if (!as.other()) return MGRAFT_PATH;
  static std::map<std::pair<uid_t, gid_t>, detail::BinaryCopy> copies;
  auto [it, fresh] = copies.try_emplace({as.uid, as.gid});
  detail::BinaryCopy& copy = it->second;
  if (fresh) {
    for (const std::string& base : testsupport::temporaryBases()) {
      std::string failed = detail::copyBinary(MGRAFT_PATH, base, as, copy);
      if (failed.empty()) break;
      copy.why += (copy.why.empty() ? "" : "; ") + failed;
    }
    if (copy.path.empty()) copy.why = "no copy of mgraft that " + detail::describe(as) + " may run (" + copy.why + ")";
  }
  if (why != nullptr) *why = copy.why;
  return copy.path;
}

// testsupport::TempDir, plus a folder for a run as another user.
class TempDir : public testsupport::TempDir {
 public:
  TempDir() = default;
  // A directory that the user `as` can reach as well (mode 0755 in folders
  // that user may traverse, TMPDIR passed over when it is private), for a run
  // as that user, who then also has a copy of mgraft to run. When no such
  // place can be had, path() is empty and skipReason() says why. For the
  // caller's own identity this is TempDir().
  explicit TempDir(RunAs as) : testsupport::TempDir(as.other() ? reachableBy(as) : fresh()) {}

 private:
  static Folder reachableBy(RunAs as) {
    Folder result;
    if (toolBinaryFor(as, &result.why).empty()) return result;
    for (const std::string& base : testsupport::temporaryBases()) {
      std::string made = testsupport::makeFolder(base, testsupport::kFolderStem);
      std::string why = made.empty() ? std::strerror(errno) : "";
      if (why.empty() && ::chmod(made.c_str(), 0755) != 0) why = std::strerror(errno);
      if (why.empty()) why = unreachableFor(made, X_OK, as);
      if (why.empty()) return {made, ""};
      if (!made.empty()) ::rmdir(made.c_str());
      result.why += (result.why.empty() ? "" : "; ") + base + ": " + why;
    }
    result.why = "no temporary folder " + detail::describe(as) + " can reach (" + result.why + ")";
    return result;
  }
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the process did not exit normally
  // Why mgraft never started, empty when it did: the child could not take the
  // identity (status 126), enter the folder (125) or execute the binary (127).
  std::string launchFault;
};

namespace detail {

// What a child that failed before mgraft started writes to its standard error:
// the message, then "(errno N)"; finishTool turns N into its text.
inline const char kLaunchPrefix[] = "tool harness: ";

inline void reportAndExit(const std::string& message, int error, int status) {
  // Only writes from here on: the child of a process with threads must not allocate.
  char digits[16];
  int n = 0;
  unsigned value = static_cast<unsigned>(error);
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && n < 15);
  char line[32] = " (errno ";
  std::size_t at = std::strlen(line);
  while (n > 0) line[at++] = digits[--n];
  line[at++] = ')';
  line[at++] = '\n';
  ssize_t ignored = ::write(2, message.data(), message.size());
  ignored = ::write(2, line, at);
  (void)ignored;
  ::_exit(status);
}

}  // namespace detail

// Starts mgraft in `dir` with `args` as the user `as`; its standard output goes
// to *outFd and its standard error to *errFd (the read ends of two pipes). A
// child that cannot take the identity exits with 126, one that cannot enter
// `dir` with 125, one that cannot execute the binary with 127; each then says
// why on its standard error, which finishTool moves to RunResult::launchFault.
inline pid_t startTool(const std::string& dir, const std::vector<std::string>& args, int* outFd, int* errFd,
                       RunAs as = {}) {
  std::string why;
  const std::string binary = toolBinaryFor(as, &why);
  // Everything the child may say is built here: after fork it only writes.
  const std::string who = detail::describe(as);
  const std::string identityFault = std::string(detail::kLaunchPrefix) + "cannot take the identity of " + who;
  const std::string folderFault = std::string(detail::kLaunchPrefix) + who + " cannot enter " + dir;
  const std::string execFault =
      std::string(detail::kLaunchPrefix) + (binary.empty() ? why : who + " cannot execute " + binary);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]), ::close(out[1]);
    return -1;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    // dup2 clears close-on-exec on the new descriptors; the pipes' own ends go at exec.
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (!detail::takeIdentity(as)) detail::reportAndExit(identityFault, errno, 126);
    if (::chdir(dir.c_str()) != 0) detail::reportAndExit(folderFault, errno, 125);
    if (binary.empty()) detail::reportAndExit(execFault, ENOENT, 127);
    ::execv(binary.c_str(), argv.data());
    detail::reportAndExit(execFault, errno, 127);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]), ::close(err[0]);
    return -1;
  }
  *outFd = out[0];
  *errFd = err[0];
  return pid;
}

// True once the process has ended; it stays a zombie for finishTool to reap.
inline bool hasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// Reads both pipes to their end (then closes them) into `out` and `err`. With a `deadline`,
// gives false once it has passed with a pipe still open, else true.
inline bool drainPipes(int outFd, int errFd, std::string& out, std::string& err,
                       std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  bool inTime = true;
  char buf[65536];
  while (open > 0) {
    int wait = -1;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        inTime = false;
        break;
      }
      wait = static_cast<int>(std::min<long long>(left, 1000));
    }
    const int ready = ::poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; ready > 0 && i < 2; ++i) {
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
  for (pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  return inTime;
}

// Reads both pipes to their end and waits for the process.
inline RunResult finishTool(pid_t pid, int outFd, int errFd) {
  RunResult r;
  drainPipes(outFd, errFd, r.out, r.err);
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  const std::string::size_type mark = r.err.rfind("(errno ");
  if (r.status >= 125 && r.status <= 127 && r.err.rfind(detail::kLaunchPrefix, 0) == 0 && mark != std::string::npos) {
    const int error = std::atoi(r.err.c_str() + mark + 7);
    r.launchFault = r.err.substr(sizeof detail::kLaunchPrefix - 1, mark - (sizeof detail::kLaunchPrefix - 1)) + "(" +
                    std::strerror(error) + ")";
  }
  return r;
}

inline RunResult runTool(const std::string& dir, const std::vector<std::string>& args, RunAs as = {}) {
  int outFd = -1, errFd = -1;
  pid_t pid = startTool(dir, args, &outFd, &errFd, as);
  if (pid < 0) return {};
  return finishTool(pid, outFd, errFd);
}

// The directory header the walk prints for `path`.
inline std::string header(const std::string& path) { return "\n" + path + "\n" + std::string(path.size(), '-') + "\n"; }

inline const std::string kDefaultExtensions = "Extensions: htm html php php3 php4 php5 xhtml dhtml asp\n";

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
inline std::string markersMissing(const std::string& source, const std::string& start, const std::string& end) {
  return "Markers not found in " + source + "\n" + "These tags are required both in source and targets:\n" + start +
         " (Start of code to copy)\n" + end + " (End of code to copy)\n";
}

}  // namespace tooltest
