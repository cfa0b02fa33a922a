// Helpers for the end-to-end tests of mgraft: running the built binary in a directory with its
// output captured, as the caller or as another user, and temporary trees that user can reach.
// The folder itself and the byte-exact file helpers are testsupport's (support/temp_dir.hpp).
//
// On Windows the binary starts through CreateProcessW with its arguments quoted by the
// Windows rules, so that it receives exactly the arguments given, as on POSIX; its standard
// input is NUL. No run can take another user's identity there: unprivileged() is the
// caller, and every helper asked for another identity says why not (a launch fault of
// status 126, a skipReason(), a reason text), which the tests give to GTEST_SKIP.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/types.h>
#include <unistd.h>

#include <mutex>
#else
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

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
using testsupport::join;
using testsupport::namesIn;
using testsupport::posixOnly;
using testsupport::readBytes;
using testsupport::writeBytes;

// A user's and a group's number: uid_t and gid_t on POSIX; Windows has no such numbers, and a
// RunAs there only ever names the caller.
#ifdef _WIN32
using UserId = unsigned;
using GroupId = unsigned;
#else
using UserId = uid_t;
using GroupId = gid_t;
#endif

struct RunAs {
  UserId uid = static_cast<UserId>(-1);  // -1: keep the caller's identity
  GroupId gid = static_cast<GroupId>(-1);
  bool other() const { return uid != static_cast<UserId>(-1); }
};

// The identity of a run that must meet permission checks: root passes them
// all, so a root caller runs the tool as the user nobody; anyone else runs it
// as themselves. On Windows always the caller: there is no identity to take.
#ifdef _WIN32
inline RunAs unprivileged() { return RunAs{}; }
#else
inline RunAs unprivileged() { return ::geteuid() == 0 ? RunAs{65534, 65534} : RunAs{}; }
#endif

namespace detail {

#ifndef _WIN32
// Takes the identity `as` in a child process; false (errno set) when refused.
inline bool takeIdentity(RunAs as) {
  if (!as.other()) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(as.gid) == 0 && ::setuid(as.uid) == 0;
}
#endif

inline std::string describe(RunAs as) {
  return as.other() ? "uid " + std::to_string(as.uid) : std::string("the caller");
}

}  // namespace detail

#ifdef _WIN32

// Whether the user `as` may reach `path` for `mode` (an access() mode such as
// X_OK): the caller may when the name is there, and may write it (W_OK) unless
// it is a read-only file. Empty when it may, else the reason; for another user
// always the reason that no run can be one.
inline std::string unreachableFor(const std::string& path, int mode, RunAs as) {
  if (as.other()) return "cannot take the identity of " + detail::describe(as) + ": " + posixOnly();
  const DWORD attributes = ::GetFileAttributesW(testsupport::detail::systemPath(path).c_str());
  int error = 0;
  if (attributes == INVALID_FILE_ATTRIBUTES) error = testsupport::detail::errnoFrom(::GetLastError());
  else if ((mode & W_OK) && (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    error = EACCES;
  if (error == 0) return "";
  return detail::describe(as) + " cannot reach " + path + ": " + std::strerror(error);
}

// The mgraft binary a run as `as` executes: MGRAFT_PATH as this system names
// it (testsupport::hostPath) for the caller. Empty for another user, with *why
// saying why.
inline std::string toolBinaryFor(RunAs as, std::string* why = nullptr) {
  if (!as.other()) return testsupport::hostPath(MGRAFT_PATH);
  if (why != nullptr) *why = "no copy of mgraft that " + detail::describe(as) + " may run: " + posixOnly();
  return "";
}

#else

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

#endif

// testsupport::TempDir, plus a folder for a run as another user.
class TempDir : public testsupport::TempDir {
 public:
  TempDir() = default;
  // A directory that the user `as` can reach as well (mode 0755 in folders
  // that user may traverse, TMPDIR passed over when it is private), for a run
  // as that user, who then also has a copy of mgraft to run. When no such
  // place can be had, path() is empty and skipReason() says why (always so on
  // Windows). For the caller's own identity this is TempDir().
  explicit TempDir(RunAs as) : testsupport::TempDir(as.other() ? reachableBy(as) : fresh()) {}

 private:
#ifdef _WIN32
  static Folder reachableBy(RunAs as) {
    return {"", "no temporary folder " + detail::describe(as) + " can reach: " + posixOnly()};
  }
#else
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
#endif
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the process did not exit normally
  int signal = 0;   // the signal that ended a POSIX process, else 0
  // Why mgraft never started, empty when it did: the child could not take the
  // identity (status 126), enter the folder (125) or execute the binary (127).
  std::string launchFault;
};

#ifdef _WIN32

namespace detail {

// What startTool's Windows side records of a run, under an id of the harness's own (the
// pid_t it gives): the process, or for a run that never started its launch fault and the
// status a POSIX child would have exited with.
struct Process {
  HANDLE handle = nullptr;
  std::string launchFault;
  int status = -1;
};

inline std::mutex& processLock() {
  static std::mutex lock;
  return lock;
}

inline std::map<pid_t, Process>& processes() {
  static std::map<pid_t, Process> table;
  return table;
}

inline pid_t remember(Process process) {
  static pid_t last = 0;
  std::lock_guard<std::mutex> hold(processLock());
  processes().emplace(++last, std::move(process));
  return last;
}

// The process `pid` names, or null (ended and reaped, or never started).
inline HANDLE handleOf(pid_t pid) {
  std::lock_guard<std::mutex> hold(processLock());
  const auto it = processes().find(pid);
  return it == processes().end() ? nullptr : it->second.handle;
}

// `arg` added to a command line so that the program's start-up reads it back exactly: in
// double quotes when it is empty or holds a blank, a quote or a wildcard (an unquoted '*' or
// '?' would be expanded), with the backslashes before a quote doubled and the quote escaped.
inline void appendArgument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"*?") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    for (; i < arg.size() && arg[i] == L'\\'; ++i) ++backslashes;
    if (i == arg.size()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += arg[i];
  }
  line += L'"';
}

// The command line of a run of `binary` with `args`.
inline std::wstring commandLine(const std::string& binary, const std::vector<std::string>& args) {
  std::wstring line;
  appendArgument(line, testsupport::detail::widen(binary));
  for (const std::string& a : args) appendArgument(line, testsupport::detail::widen(a));
  return line;
}

// A pipe for one of the child's outputs. The child inherits the write end; the read end
// stays here, opened for overlapped reads so that drainPipes can wait on both pipes at once
// and with a deadline (an anonymous pipe cannot be read so).
inline bool makePipe(HANDLE* read, HANDLE* write) {
  static std::atomic<unsigned> serial{0};
  const std::wstring name = L"\\\\.\\pipe\\mg-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(serial++) + L"-" + std::to_wstring(::GetTickCount64());
  *read = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 1 << 16, 0, nullptr);
  if (*read == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  *write = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*write != INVALID_HANDLE_VALUE) return true;
  ::CloseHandle(*read);
  return false;
}

// Starts `binary` with the command line `line` in `dir`, its outputs to two pipes whose read
// ends become *outFd and *errFd (CRT descriptors). A run that cannot start is recorded with
// its launch fault and the status a POSIX child would give (125: cannot enter `dir`, 127:
// cannot execute), with both descriptors -1.
inline pid_t startProcess(const std::string& dir, const std::string& binary, std::wstring line, int* outFd, int* errFd,
                          DWORD flags = 0) {
  *outFd = *errFd = -1;
  const std::string who = describe(RunAs{});
  const std::wstring folder = testsupport::detail::systemPath(dir);
  const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    const int error = folder.empty()                          ? ENOENT
                      : attributes == INVALID_FILE_ATTRIBUTES ? testsupport::detail::errnoFrom(::GetLastError())
                                                              : ENOTDIR;
    return remember({nullptr, who + " cannot enter " + dir + " (" + std::strerror(error) + ")", 125});
  }
  // The child gets the folder without the "\\?\" prefix: a working directory is a plain path.
  const std::wstring plainFolder = (folder.rfind(L"\\\\?\\UNC\\", 0) == 0 ? L"\\\\" + folder.substr(8)
                                    : folder.rfind(L"\\\\?\\", 0) == 0    ? folder.substr(4)
                                                                          : folder);
  // A working directory holds at most MAX_PATH - 2 characters (room for a final '\' and the
  // end), whatever the length of the paths inside it.
  if (plainFolder.size() > MAX_PATH - 2)
    return remember({nullptr, who + " cannot enter " + dir + " (" + std::strerror(ENAMETOOLONG) + ")", 125});
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!makePipe(&outRead, &outWrite)) return -1;
  if (!makePipe(&errRead, &errWrite)) {
    ::CloseHandle(outRead), ::CloseHandle(outWrite);
    return -1;
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = nul;
  info.StartupInfo.hStdOutput = outWrite;
  info.StartupInfo.hStdError = errWrite;
  // Only these three are inherited, so a run started at the same time by another thread
  // does not hold this run's pipes open.
  HANDLE handed[3] = {outWrite, errWrite, nul};
  const DWORD handedCount = nul == INVALID_HANDLE_VALUE ? 2 : 3;
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  const bool listed = !storage.empty() && ::InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                      ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed,
                                                  handedCount * sizeof(HANDLE), nullptr, nullptr);
  if (listed) info.lpAttributeList = list;
  const std::wstring program = testsupport::detail::widen(binary);
  PROCESS_INFORMATION started{};
  BOOL ok = FALSE;
  DWORD error = 0;
  {
    // Without the handle list every inheritable handle goes to the child: one launch at a time.
    static std::mutex launching;
    std::lock_guard<std::mutex> hold(launching);
    ok = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                          flags | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr, plainFolder.c_str(),
                          &info.StartupInfo, &started);
    if (!ok && listed) {
      info.lpAttributeList = nullptr;
      ok = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr, plainFolder.c_str(),
                            &info.StartupInfo, &started);
    }
    error = ok ? 0 : ::GetLastError();
  }
  if (listed) ::DeleteProcThreadAttributeList(list);
  ::CloseHandle(outWrite);
  ::CloseHandle(errWrite);
  if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
  if (!ok) {
    ::CloseHandle(outRead), ::CloseHandle(errRead);
    return remember(
        {nullptr, who + " cannot execute " + binary + " (" + std::strerror(testsupport::detail::errnoFrom(error)) + ")",
         127});
  }
  ::CloseHandle(started.hThread);
  *outFd = ::_open_osfhandle(reinterpret_cast<intptr_t>(outRead), _O_RDONLY | _O_BINARY);
  *errFd = ::_open_osfhandle(reinterpret_cast<intptr_t>(errRead), _O_RDONLY | _O_BINARY);
  if (*outFd < 0) ::CloseHandle(outRead);
  if (*errFd < 0) ::CloseHandle(errRead);
  return remember({started.hProcess, "", -1});
}

// The exit code a process ended by killTool gets: that of a console program ended by Ctrl+C.
// Above 255, so finishTool reports -1 for it, as for a POSIX process ended by a signal.
inline constexpr UINT kKilledExitCode = 0xC000013A;

}  // namespace detail

// Starts mgraft in `dir` with `args` as the user `as`; its standard output goes
// to *outFd and its standard error to *errFd (the read ends of two pipes). The
// id it gives is the harness's own (for hasEnded, killTool and finishTool),
// -1 when no pipe could be made. A run that cannot start still gets an id:
// finishTool then gives the status a POSIX child gives (126: another
// identity, 125: cannot enter `dir`, 127: cannot execute the binary) with the
// reason in RunResult::launchFault; the descriptors are then -1. A `dir` longer
// than a working directory may be (MAX_PATH - 2 characters) is one that cannot
// be entered.
inline pid_t startTool(const std::string& dir, const std::vector<std::string>& args, int* outFd, int* errFd,
                       RunAs as = {}) {
  if (as.other()) {
    *outFd = *errFd = -1;
    return detail::remember(
        {nullptr, "cannot take the identity of " + detail::describe(as) + " (" + posixOnly() + ")", 126});
  }
  const std::string binary = toolBinaryFor(as);
  return detail::startProcess(dir, binary, detail::commandLine(binary, args), outFd, errFd);
}

// Starts mgraft in `dir` with the command line `typed` after the program's name, as a
// user types it: quotes group words, and an unquoted '*' or '?' is the program's to expand.
// Otherwise as startTool.
inline pid_t startToolTyped(const std::string& dir, const std::string& typed, int* outFd, int* errFd) {
  const std::string binary = toolBinaryFor(RunAs{});
  std::wstring line;
  detail::appendArgument(line, testsupport::detail::widen(binary));
  if (!typed.empty()) line += L' ' + testsupport::detail::widen(typed);
  return detail::startProcess(dir, binary, line, outFd, errFd);
}

// As startTool, with a console of the run's own (hidden), so that interruptTool can reach
// it with Ctrl+C without reaching any other process.
inline pid_t startToolInterruptible(const std::string& dir, const std::vector<std::string>& args, int* outFd,
                                    int* errFd) {
  const std::string binary = toolBinaryFor(RunAs{});
  return detail::startProcess(dir, binary, detail::commandLine(binary, args), outFd, errFd, CREATE_NO_WINDOW);
}

// Presses Ctrl+C in the console of a run that startToolInterruptible started: this process
// joins that console for the moment of the event. The event reaches this process too, later
// and on a thread of its own, where a handler of its own takes it (a handler, unlike the
// flag that ignores Ctrl+C, is not inherited by the runs started after). False when the
// event could not be sent.
inline bool interruptTool(pid_t pid) {
  const HANDLE h = detail::handleOf(pid);
  if (h == nullptr) return false;
  static std::mutex pressing;
  std::lock_guard<std::mutex> hold(pressing);
  static const bool handled = ::SetConsoleCtrlHandler([](DWORD event) -> BOOL { return event == CTRL_C_EVENT; }, TRUE);
  (void)handled;
  ::FreeConsole();
  if (!::AttachConsole(::GetProcessId(h))) return false;
  const bool sent = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  ::FreeConsole();
  return sent;
}

// True once the process has ended, or when it never started.
inline bool hasEnded(pid_t pid) {
  const HANDLE h = detail::handleOf(pid);
  return h == nullptr || ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
}

// Ends the process at once, as SIGKILL does on POSIX: it cannot clean up after itself.
inline void killTool(pid_t pid) {
  if (const HANDLE h = detail::handleOf(pid)) ::TerminateProcess(h, detail::kKilledExitCode);
}

// Reads both pipes to their end (then closes them) into `out` and `err`. With a `deadline`,
// gives false once it has passed with a pipe still open, else true. A descriptor -1 counts as
// a pipe at its end.
inline bool drainPipes(int outFd, int errFd, std::string& out, std::string& err,
                       std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) {
  struct Reader {
    int fd = -1;
    std::string* sink = nullptr;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    bool pending = false;
    char buf[65536];
  };
  std::vector<Reader> readers(2);
  readers[0].fd = outFd, readers[0].sink = &out;
  readers[1].fd = errFd, readers[1].sink = &err;
  // Starts the next read; a pipe whose writer has gone (ERROR_BROKEN_PIPE) or that fails is
  // at its end.
  const auto next = [](Reader& r) {
    r.overlapped.Internal = r.overlapped.InternalHigh = 0;
    r.overlapped.Offset = r.overlapped.OffsetHigh = 0;
    r.pending = ::ReadFile(r.pipe, r.buf, sizeof r.buf, nullptr, &r.overlapped) || ::GetLastError() == ERROR_IO_PENDING;
  };
  for (Reader& r : readers) {
    if (r.fd < 0) continue;
    r.pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(r.fd));
    r.overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (r.pipe != INVALID_HANDLE_VALUE && r.overlapped.hEvent != nullptr) next(r);
  }
  bool inTime = true;
  for (std::size_t turn = 0;; ++turn) {
    HANDLE events[2];
    Reader* owners[2];
    DWORD count = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      Reader& r = readers[(turn + k) % 2];  // in turns, so one busy pipe cannot starve the other
      if (r.pending) events[count] = r.overlapped.hEvent, owners[count++] = &r;
    }
    if (count == 0) break;
    DWORD wait = INFINITE;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        inTime = false;
        break;
      }
      wait = static_cast<DWORD>(std::min<long long>(left, 1000));
    }
    const DWORD woke = ::WaitForMultipleObjects(count, events, FALSE, wait);
    if (woke == WAIT_TIMEOUT) continue;
    if (woke >= WAIT_OBJECT_0 + count) break;
    Reader& r = *owners[woke - WAIT_OBJECT_0];
    DWORD n = 0;
    if (::GetOverlappedResult(r.pipe, &r.overlapped, &n, FALSE)) {
      r.sink->append(r.buf, n);
      next(r);
    } else {
      r.pending = false;
    }
  }
  for (Reader& r : readers) {
    if (r.pending) {
      // The system must be done with the buffer before it goes.
      ::CancelIoEx(r.pipe, &r.overlapped);
      DWORD n = 0;
      if (::GetOverlappedResult(r.pipe, &r.overlapped, &n, TRUE)) r.sink->append(r.buf, n);
    }
    if (r.overlapped.hEvent != nullptr) ::CloseHandle(r.overlapped.hEvent);
    if (r.fd >= 0 && r.pipe != INVALID_HANDLE_VALUE) ::_close(r.fd);  // a descriptor closed before stays alone
  }
  return inTime;
}

// Reads both pipes to their end and waits for the process. The status is the exit code
// when it is one a POSIX process could give (0 to 255), else -1 (a crash, killTool).
inline RunResult finishTool(pid_t pid, int outFd, int errFd) {
  RunResult r;
  drainPipes(outFd, errFd, r.out, r.err);
  detail::Process process;
  {
    std::lock_guard<std::mutex> hold(detail::processLock());
    const auto it = detail::processes().find(pid);
    if (it != detail::processes().end()) {
      process = std::move(it->second);
      detail::processes().erase(it);
    }
  }
  if (process.handle == nullptr) {
    r.status = process.status;
    r.launchFault = process.launchFault;
    if (!r.launchFault.empty()) r.err += "tool harness: " + r.launchFault + "\n";
    return r;
  }
  ::WaitForSingleObject(process.handle, INFINITE);
  DWORD code = 0;
  r.status = ::GetExitCodeProcess(process.handle, &code) && code <= 255 ? static_cast<int>(code) : -1;
  ::CloseHandle(process.handle);
  return r;
}

#else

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
  r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  const std::string::size_type mark = r.err.rfind("(errno ");
  if (r.status >= 125 && r.status <= 127 && r.err.rfind(detail::kLaunchPrefix, 0) == 0 && mark != std::string::npos) {
    const int error = std::atoi(r.err.c_str() + mark + 7);
    r.launchFault = r.err.substr(sizeof detail::kLaunchPrefix - 1, mark - (sizeof detail::kLaunchPrefix - 1)) + "(" +
                    std::strerror(error) + ")";
  }
  return r;
}

// Ends the process at once (SIGKILL): it cannot clean up after itself.
inline void killTool(pid_t pid) { ::kill(pid, SIGKILL); }

// Runs that Ctrl+C reaches: those of startTool, sent SIGINT.
inline pid_t startToolInterruptible(const std::string& dir, const std::vector<std::string>& args, int* outFd,
                                    int* errFd) {
  return startTool(dir, args, outFd, errFd);
}

// Ctrl+C in a terminal: SIGINT to the run.
inline bool interruptTool(pid_t pid) { return ::kill(pid, SIGINT) == 0; }

#endif

#ifndef _WIN32
// A lower limit of open files (the soft RLIMIT_NOFILE) for this process while the object
// lives, and so for every run of the tool started meanwhile, which inherits it.
class FewDescriptors {
 public:
  explicit FewDescriptors(rlim_t count) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit fewer = saved_;
    fewer.rlim_cur = count;
    ::setrlimit(RLIMIT_NOFILE, &fewer);
  }
  ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  FewDescriptors(const FewDescriptors&) = delete;
  FewDescriptors& operator=(const FewDescriptors&) = delete;

 private:
  struct rlimit saved_ {};
};
#endif

inline RunResult runTool(const std::string& dir, const std::vector<std::string>& args, RunAs as = {}) {
  int outFd = -1, errFd = -1;
  pid_t pid = startTool(dir, args, &outFd, &errFd, as);
  if (pid < 0) return {};
  return finishTool(pid, outFd, errFd);
}

#ifdef _WIN32
// Runs mgraft in `dir` with the command line `typed` after the program's name, as a user
// types it (see startToolTyped).
inline RunResult runToolTyped(const std::string& dir, const std::string& typed) {
  int outFd = -1, errFd = -1;
  pid_t pid = startToolTyped(dir, typed, &outFd, &errFd);
  if (pid < 0) return {};
  return finishTool(pid, outFd, errFd);
}
#endif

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

// What a usage stop writes to standard error: the fault, then the pointer to --help.
inline std::string usageError(const std::string& why) {
  return "mgraft: " + why + "\nTry 'mgraft --help' for more information.\n";
}

// The four lines printed when the source lacks its block.
inline std::string markersMissing(const std::string& source, const std::string& start, const std::string& end) {
  return "Markers not found in " + source + "\n" + "These tags are required both in source and targets:\n" + start +
         " (Start of code to copy)\n" + end + " (End of code to copy)\n";
}

}  // namespace tooltest
