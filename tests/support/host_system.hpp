// What only the system under the files can make for a test: a small file system mounted on a
// folder (so that a disk fills up), a folder mounted a second time, and a symbolic link.
//
// On POSIX the test's own process makes them (a mount needs root). A Windows build's tests
// run under Wine on a POSIX host, whose root is the drive Z:, and the host makes them there:
// its /bin/sh runs the command, the paths turned into the host's own. On a Windows without a
// host below it each gives false with the reason, and the test skips with it.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "support/temp_dir.hpp"

namespace testsupport {

#ifdef _WIN32

namespace detail {

// The host's path of the Windows path `path`, empty when there is no host (not under Wine).
inline std::string hostPathOf(const std::string& path) {
  using ToHost = char*(__cdecl*)(const wchar_t*);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const FARPROC found = kernel == nullptr ? nullptr : ::GetProcAddress(kernel, "wine_get_unix_file_name");
  // Through a plain pointer: the compiler warns of a cast from one function type to another.
  const auto toHost = reinterpret_cast<ToHost>(reinterpret_cast<void*>(found));
  if (toHost == nullptr) return "";
  char* host = toHost(systemPath(path).c_str());
  if (host == nullptr) return "";
  std::string text = host;
  ::HeapFree(::GetProcessHeap(), 0, host);
  return text;
}

// `text` in single quotes for the host's shell.
inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs `command` with the host's shell in `work` (a folder of the test's own, which then holds
// the script, its output and its status) and waits for it, at most half a minute. A program
// of the host that Wine starts is no Windows process that could be waited for: the script
// writes its status into a file of its own when it ends, and that file is waited for.
inline bool runOnHost(const std::string& work, const std::string& command, std::string* why) {
  const std::string hostWork = hostPathOf(work);
  if (hostWork.empty()) {
    *why = "no POSIX host below this Windows (Wine's drive Z:) to run: " + command;
    return false;
  }
  const std::string script = join(work, "host.sh");
  const std::string status = join(work, "host.status");
  ::DeleteFileW(systemPath(status).c_str());
  if (!writeBytes(script, "(" + command + ") >" + quoted(hostWork + "/host.log") + " 2>&1\necho $? >" +
                              quoted(hostWork + "/host.status.part") + "\nmv " +
                              quoted(hostWork + "/host.status.part") + " " + quoted(hostWork + "/host.status") +
                              "\n")) {
    *why = "cannot write the host's script in " + work;
    return false;
  }
  std::wstring line = L"Z:\\bin\\sh \"" + widen(hostWork + "/host.sh") + L"\"";
  STARTUPINFOW info{};
  info.cb = sizeof info;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &info, &started)) {
    *why = "the host's shell does not start (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string result;
  while ((result = readBytes(status)).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (result == "0\n") return true;
  *why = (result.empty() ? "the host's shell gave no status for: " : "the host refused: ") + command + " (" +
         readBytes(join(work, "host.log")) + ")";
  return false;
}

}  // namespace detail

#endif

// What the mounts below share: a folder `onto` of `dir` with something mounted on it until the
// object goes (it must go before `dir`), the host's work folder `host` beside it under Wine.
// mounted() tells whether it is there, error() why not.
class HostMount {
 public:
  HostMount(const HostMount&) = delete;
  HostMount& operator=(const HostMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 protected:
  HostMount(const TempDir& dir, std::string onto, std::string host)
      : dir_(dir), onto_(std::move(onto)), host_(std::move(host)) {}
  ~HostMount() {
    if (!mounted_) return;
#ifdef _WIN32
    std::string why;
    detail::runOnHost(dir_.at(host_), "umount -l " + detail::quoted(detail::hostPathOf(dir_.at(onto_))), &why);
#else
    ::umount2(dir_.at(onto_).c_str(), MNT_DETACH);
#endif
  }

  const TempDir& dir_;
  std::string onto_;
  std::string host_;
  std::string error_;
  bool mounted_ = false;
};

// A file system of `bytes` bytes (tmpfs) mounted on the folder `rel` of `dir` (made here).
class SmallDisk : public HostMount {
 public:
  SmallDisk(const TempDir& dir, const std::string& rel, std::size_t bytes) : HostMount(dir, rel, rel + ".host") {
    const std::string size = "size=" + std::to_string(bytes);
    if (!dir.mkdirs(rel) || !dir.mkdirs(host_)) {
      error_ = "cannot make " + dir.at(rel);
      return;
    }
#ifdef _WIN32
    mounted_ = detail::runOnHost(
        dir.at(host_), "mount -t tmpfs -o " + size + " tmpfs " + detail::quoted(detail::hostPathOf(dir.at(rel))),
        &error_);
#else
    if (::geteuid() != 0) {
      error_ = "mounting a small tmpfs needs root";
      return;
    }
    mounted_ = ::mount("tmpfs", dir.at(rel).c_str(), "tmpfs", 0, size.c_str()) == 0;
    if (!mounted_) error_ = std::string("tmpfs mount refused: ") + std::strerror(errno);
#endif
  }
};

// The folder `site` of `dir` mounted again on its folder `onto` (a bind mount; `onto` a path
// in `dir` too), so that a walk of `site` meets the same folder twice.
class BindMount : public HostMount {
 public:
  BindMount(const TempDir& dir, const std::string& site, const std::string& onto) : HostMount(dir, onto, ".bind.host") {
    if (!dir.mkdirs(onto) || !dir.mkdirs(host_)) {
      error_ = "cannot make " + dir.at(onto);
      return;
    }
#ifdef _WIN32
    mounted_ = detail::runOnHost(dir.at(host_),
                                 "mount --bind " + detail::quoted(detail::hostPathOf(dir.at(site))) + " " +
                                     detail::quoted(detail::hostPathOf(dir.at(onto))),
                                 &error_);
#else
    if (::geteuid() != 0) {
      error_ = "a bind mount needs root";
      return;
    }
    mounted_ = ::mount(dir.at(site).c_str(), dir.at(onto).c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!mounted_) error_ = std::string("bind mount refused: ") + std::strerror(errno);
#endif
  }
};

// A symbolic link named `rel` in `dir` whose text is `target` ("..", "sub", or what
// hostTarget gives for a path), made by the host on Windows. False with the reason in `why`.
inline bool makeSymlink(const TempDir& dir, const std::string& target, const std::string& rel, std::string* why) {
#ifdef _WIN32
  static int serial = 0;
  const std::string work = ".host-" + std::to_string(++serial);
  if (!dir.mkdirs(work)) {
    *why = "cannot make " + dir.at(work);
    return false;
  }
  const bool made = detail::runOnHost(
      dir.at(work), "ln -s " + detail::quoted(target) + " " + detail::quoted(detail::hostPathOf(dir.at(rel))), why);
  detail::removeTree(dir.at(work));
  return made;
#else
  if (::symlink(target.c_str(), dir.at(rel).c_str()) == 0) return true;
  *why = std::string("symlink refused: ") + std::strerror(errno);
  return false;
#endif
}

// The text a link's target takes to reach `path`, a path of the test's: the host's own path
// on Windows, `path` itself on POSIX.
inline std::string hostTarget(const std::string& path) {
#ifdef _WIN32
  return detail::hostPathOf(path);
#else
  return path;
#endif
}

}  // namespace testsupport
