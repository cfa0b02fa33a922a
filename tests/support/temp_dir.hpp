// The temporary folder every test that touches files builds its tree in, the byte-exact file
// helpers that go with it, and a guard that puts the working directory back.
//
// TempDir: a fresh folder of one test's own, removed with everything in it when the object
// goes (permissions given back first, so folders a test locked go too). Every way of filling
// it checks itself: a tree that could not be built fails the test rather than letting it pass
// on a wrong tree. A folder that could not be made leaves path() empty and says why in
// skipReason(); the default constructor also fails the test then.
//
// Paths: tests name files inside a TempDir with '/' ("sub/page.html") on every platform;
// at() and join() give them the system's separator (kSeparator, '\' on Windows), which is how
// the tool prints folders. On Windows every helper takes and gives UTF-8 and reaches the
// system through the wide (...W) calls, in binary, with the "\\?\" form of the path so that
// trees deeper than MAX_PATH work too; TempDir's folder is under GetTempPathW().
//
// REQUIRES: used inside a running GoogleTest test (failures go through ADD_FAILURE).
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

#ifdef _WIN32
inline constexpr bool kWindows = true;
inline constexpr char kSeparator = '\\';
#else
inline constexpr bool kWindows = false;
inline constexpr char kSeparator = '/';
#endif

// `path` with the system's separator between its names: tests write "sub/page.html" on every
// platform. Unchanged on POSIX.
inline std::string nativePath(std::string path) {
  if constexpr (kWindows) std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The name `name` ("page.html", "sub/page.html") inside the folder `folder`, as the system
// writes it: folder + kSeparator + nativePath(name).
inline std::string join(const std::string& folder, const std::string& name) {
  return folder + kSeparator + nativePath(name);
}

// A path on the machine that built the tests (MG_SOURCE_DIR, MGRAFT_PATH) as the test
// program must name it. A Windows build made on a POSIX machine runs under Wine, whose drive
// Z: is the root: "/work/x" becomes "Z:\work\x". Unchanged on POSIX.
inline std::string hostPath(const std::string& path) {
  if constexpr (kWindows)
    if (!path.empty() && path[0] == '/') return "Z:" + nativePath(path);
  return nativePath(path);
}

// The reason a test gives when it skips on Windows because it needs machinery only POSIX
// systems have.
inline const char* posixOnly() {
  return "needs POSIX-only machinery (another user, permission bits, signals or fork), which Windows lacks";
}

// Whether the program runs under Wine, whose files live in a POSIX file system: a path there
// is bounded by that system's limit (4096 bytes) and costs a walk of every name on it at each
// call, and a process of root's writes a file the read-only attribute should keep it from.
inline bool underWine() {
#ifdef _WIN32
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

#ifdef _WIN32

namespace detail {

inline std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

inline std::string narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// The errno that stands for a Win32 error code, so that messages read as they do on POSIX.
inline int errnoFrom(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

// The working directory, empty when it cannot be read.
inline std::wstring workingDirectory() {
  std::wstring buf(::GetCurrentDirectoryW(0, nullptr), L'\0');
  const DWORD n = buf.empty() ? 0 : ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
  return n > 0 && n < buf.size() ? buf.substr(0, n) : std::wstring();
}

// The path as the wide calls take it: absolute (a relative path against the working
// directory, "\x" against its drive), '\' between names, "." and ".." resolved, and the
// "\\?\" prefix that lifts MAX_PATH's limit ("\\?\UNC\" for a share). Names stay exactly as
// given: a final dot or blank is kept, where the system's own resolution would drop it. A
// path already in "\\?\" or device ("\\.\") form stays as it is; an empty path stays empty,
// so the call fails.
inline std::wstring systemPath(const std::string& path) {
  std::wstring wide = widen(nativePath(path));
  if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  const auto isDrive = [](const std::wstring& p) { return p.size() >= 2 && p[1] == L':'; };
  if (isDrive(wide) && (wide.size() == 2 || wide[2] != L'\\')) {
    // "C:x", relative to a drive's own working directory: only the system knows it.
    std::wstring full(::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD n =
        full.empty() ? 0 : ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return wide;
    wide = full.substr(0, n);
  } else if (wide.rfind(L"\\\\", 0) != 0 && !isDrive(wide)) {
    const std::wstring cwd = workingDirectory();
    if (wide[0] == L'\\') wide = (isDrive(cwd) ? cwd.substr(0, 2) : std::wstring()) + wide;
    else wide = cwd + L'\\' + wide;
  }
  // The root ("C:", "\\server\share") stays; the names after it are resolved.
  const bool share = wide.rfind(L"\\\\", 0) == 0;
  std::size_t rootEnd = 2;
  if (share) {
    const std::size_t server = wide.find(L'\\', 2);
    rootEnd = server == std::wstring::npos ? wide.size() : std::min(wide.find(L'\\', server + 1), wide.size());
  }
  std::vector<std::wstring> names;
  for (std::size_t at = rootEnd; at < wide.size();) {
    const std::size_t end = std::min(wide.find(L'\\', at + 1), wide.size());
    const std::wstring name = wide.substr(at + 1, end - at - 1);
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != L".") {
      names.push_back(name);
    }
    at = end;
  }
  std::wstring result = share ? L"\\\\?\\UNC\\" + wide.substr(2, rootEnd - 2) : L"\\\\?\\" + wide.substr(0, rootEnd);
  for (const std::wstring& name : names) result += L'\\' + name;
  if (names.empty()) result += L'\\';
  return result;
}

}  // namespace detail

// The whole file, empty when it cannot be read.
inline std::string readBytes(const std::string& path) {
  std::string all;
  const HANDLE h = ::CreateFileW(detail::systemPath(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return all;
  char buf[65536];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) all.append(buf, n);
  ::CloseHandle(h);
  return all;
}

// Writes the whole file; false (errno set) when it could not be made, written in full or
// closed. An existing file keeps its attributes, as a file rewritten on POSIX keeps its mode.
inline bool writeBytes(const std::string& path, const std::string& bytes) {
  const HANDLE h = ::CreateFileW(detail::systemPath(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = detail::errnoFrom(::GetLastError());
    return false;
  }
  int error = ::SetEndOfFile(h) ? 0 : detail::errnoFrom(::GetLastError());
  for (std::size_t at = 0; error == 0 && at < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, bytes.data() + at, chunk, &n, nullptr)) error = detail::errnoFrom(::GetLastError());
    else if (n == 0) error = EIO;
    at += n;
  }
  if (!::CloseHandle(h) && error == 0) error = detail::errnoFrom(::GetLastError());
  errno = error;
  return error == 0;
}

// Whether a name is there, a dangling link included.
inline bool exists(const std::string& path) {
  return ::GetFileAttributesW(detail::systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Gives the file `from` the second name `to`.
inline bool hardLink(const std::string& from, const std::string& to) {
  return ::CreateHardLinkW(detail::systemPath(to).c_str(), detail::systemPath(from).c_str(), nullptr) != 0;
}

// Names in a directory, "." and ".." left out, sorted by their UTF-8 bytes; empty when it
// cannot be listed.
inline std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::wstring pattern = detail::systemPath(dir);
  if (pattern.empty()) return names;
  if (pattern.back() != L'\\') pattern += L'\\';
  WIN32_FIND_DATAW found;
  const HANDLE h = ::FindFirstFileW((pattern + L"*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring n = found.cFileName;
      if (n != L"." && n != L"..") names.push_back(detail::narrow(n));
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The folder temporary trees go under: the system's (GetTempPathW: TMP, TEMP, ...), in its
// long form and without a final separator, so paths built on it compare equal to what the
// system reports.
inline std::vector<std::string> temporaryBases() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
  std::wstring base = n > 0 && n <= MAX_PATH + 1 ? std::wstring(buf, n) : std::wstring(L"C:\\Windows\\Temp");
  std::wstring longer(::GetLongPathNameW(base.c_str(), nullptr, 0), L'\0');
  const DWORD m =
      longer.empty() ? 0 : ::GetLongPathNameW(base.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
  if (m > 0 && m < longer.size()) base = longer.substr(0, m);
  while (base.size() > 3 && base.back() == L'\\') base.pop_back();
  return {detail::narrow(base)};
}

// A fresh folder `base`\`stem`XXXXXX, the X a random choice of lower-case letters and digits
// (names differ in more than case); empty (errno set) on failure.
inline std::string makeFolder(const std::string& base, const char* stem) {
  static std::atomic<unsigned> calls{0};
  LARGE_INTEGER ticks;
  ::QueryPerformanceCounter(&ticks);
  unsigned long long state = static_cast<unsigned long long>(ticks.QuadPart) ^
                             (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^
                             (calls++ * 0x9E3779B97F4A7C15ull);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = base + "\\" + stem;
    for (int i = 0; i < 6; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      path += "abcdefghijklmnopqrstuvwxyz0123456789"[(state >> 33) % 36];
    }
    if (::CreateDirectoryW(detail::systemPath(path).c_str(), nullptr)) return path;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
      errno = detail::errnoFrom(error);
      return "";
    }
  }
  errno = EEXIST;
  return "";
}

#else  // POSIX

// The whole file, empty when it cannot be read.
inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Writes the whole file; false (errno set) when it could not be made, written in full or
// closed.
inline bool writeBytes(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  for (std::size_t at = 0; at < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      errno = error;
      return false;
    }
    at += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0;
}

// Whether a name is there, a dangling link included.
inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Gives the file `from` the second name `to`.
inline bool hardLink(const std::string& from, const std::string& to) { return ::link(from.c_str(), to.c_str()) == 0; }

// Names in a directory, "." and ".." left out, sorted; empty when it cannot be listed.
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

// The folders temporary trees go under, in order of preference: TMPDIR when set, then the
// usual system ones.
inline std::vector<std::string> temporaryBases() {
  std::vector<std::string> bases;
  const char* env = std::getenv("TMPDIR");
  if (env != nullptr && *env != '\0') bases.emplace_back(env);
  for (const char* base : {"/tmp", "/var/tmp", "/dev/shm"})
    if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.emplace_back(base);
  return bases;
}

// A fresh folder `base`/`stem`XXXXXX (mode 0700) by its real path, so paths built on it
// compare equal to what the system reports; empty (errno set) on failure.
inline std::string makeFolder(const std::string& base, const char* stem) {
  std::string templ = base + "/" + stem + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return "";
  char real[PATH_MAX];
  return ::realpath(buf.data(), real) != nullptr ? real : buf.data();
}

#endif

// The stem of every test folder's name.
inline constexpr char kFolderStem[] = "mg-test-";

namespace detail {

#ifdef _WIN32

// The entries of the folder `folder` (a systemPath()) with their attributes, "." and ".."
// left out.
inline std::vector<std::pair<std::wstring, DWORD>> entriesOf(const std::wstring& folder) {
  std::vector<std::pair<std::wstring, DWORD>> entries;
  WIN32_FIND_DATAW found;
  const HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") entries.emplace_back(name, found.dwFileAttributes);
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  return entries;
}

// Empties the folder `folder` (a systemPath()) without entering links or junctions, clearing
// the read-only attribute of each entry first so that entries a test locked go too. It keeps
// its own stack of folders, so a tree thousands of folders deep goes as well.
inline void removeBelow(const std::wstring& folder) {
  struct Level {
    std::wstring folder;
    std::vector<std::pair<std::wstring, DWORD>> entries;
    std::size_t next = 0;
  };
  std::vector<Level> levels;
  levels.push_back({folder, entriesOf(folder)});
  while (!levels.empty()) {
    if (levels.back().next == levels.back().entries.size()) {
      const std::wstring emptied = std::move(levels.back().folder);
      levels.pop_back();
      if (!levels.empty()) ::RemoveDirectoryW(emptied.c_str());  // the caller removes `folder`
      continue;
    }
    const auto [name, attributes] = levels.back().entries[levels.back().next++];
    const std::wstring full = levels.back().folder + L"\\" + name;
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(full.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) ::DeleteFileW(full.c_str());
    else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ::RemoveDirectoryW(full.c_str());
    else levels.push_back({full, entriesOf(full)});
  }
}

// Removes a tree as removeBelow() does, the folder `path` itself included.
inline void removeTree(const std::string& path) {
  const std::wstring folder = systemPath(path);
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return;
  if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  removeBelow(folder);
  ::RemoveDirectoryW(folder.c_str());
}

#else

// Empties the folder open as `fd` (closed here) without following links, giving each folder
// back its owner's permissions first so that folders a test locked go too. It works from
// descriptors, so a tree deeper than the longest path the system takes goes as well.
inline void removeBelow(int fd) {
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      ::unlinkat(fd, name.c_str(), 0);
      continue;
    }
    ::fchmodat(fd, name.c_str(), (st.st_mode & 07777) | 0700, 0);
    const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) removeBelow(sub);
    ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
  ::closedir(d);
}

// Removes a tree as removeBelow() does, the folder `path` itself included.
inline void removeTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  ::chmod(path.c_str(), (st.st_mode & 07777) | 0700);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) removeBelow(fd);
  ::rmdir(path.c_str());
}

#endif

// Makes the folder `folder`; true when it is there now, as a folder. On failure
// *inTheWay says whether something else of that name is.
inline bool makeOneFolder(const std::string& folder, bool* inTheWay) {
#ifdef _WIN32
  const std::wstring wide = systemPath(folder);
  if (::CreateDirectoryW(wide.c_str(), nullptr)) return true;
  const DWORD error = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return true;
  errno = errnoFrom(error);
#else
  struct stat st {};
  if (::mkdir(folder.c_str(), 0755) == 0 ||
      (errno == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return true;
#endif
  *inTheWay = errno == EEXIST;
  return false;
}

}  // namespace detail

class TempDir {
 public:
  // A folder under the first of temporaryBases() (TMPDIR, else /tmp; the system's temporary
  // folder on Windows).
  TempDir() : TempDir(fresh()) {}
  ~TempDir() {
    if (!path_.empty()) detail::removeTree(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  // The folder, absolute ("/tmp/mg-test-x1Y2z3", "C:\...\Temp\mg-test-x1y2z3").
  const std::string& path() const { return path_; }
  // Why there is no folder; empty when there is one.
  const std::string& skipReason() const { return skipReason_; }
  // `rel` ("page.html", "sub/page.html") inside the folder: join(path(), rel).
  std::string at(const std::string& rel) const { return join(path_, rel); }

  // Writes a file, making its missing parent folders; a failure fails the test and returns
  // false.
  bool put(const std::string& rel, const std::string& bytes) const {
    const std::string::size_type slash = rel.find_last_of(kWindows ? "/\\" : "/");
    if (!mkdirs(slash == std::string::npos ? "" : rel.substr(0, slash))) return false;
    if (!writeBytes(at(rel), bytes)) {
      ADD_FAILURE() << "cannot write " << at(rel) << ": " << std::strerror(errno);
      return false;
    }
    return true;
  }

  // Makes a folder (mode 0755 on POSIX) and its missing parents; a failure, a file in the way
  // included, fails the test and returns false.
  bool mkdirs(const std::string& rel) const {
    if (path_.empty()) {
      ADD_FAILURE() << "no temporary folder to make " << (rel.empty() ? "files" : rel) << " in";
      return false;
    }
    if (rel.empty()) return true;
    std::string full = at(rel) + kSeparator;
    for (std::string::size_type i = path_.size() + 1; (i = full.find(kSeparator, i)) != std::string::npos; ++i) {
      const std::string folder = full.substr(0, i);
      bool inTheWay = false;
      if (!detail::makeOneFolder(folder, &inTheWay)) {
        ADD_FAILURE() << "cannot make the folder " << folder << ": "
                      << (inTheWay ? "a file of that name is in the way" : std::strerror(errno));
        return false;
      }
    }
    return true;
  }

  std::string get(const std::string& rel) const { return readBytes(at(rel)); }

 protected:
  // A folder made for a TempDir, or no folder and why not.
  struct Folder {
    std::string path;
    std::string why;
  };

  // Takes over a folder another constructor chose (removed with this object), or none.
  explicit TempDir(Folder folder) : path_(std::move(folder.path)), skipReason_(std::move(folder.why)) {}

  // The default constructor's folder; a failure fails the test.
  static Folder fresh() {
    const std::string base = temporaryBases().front();
    Folder made{makeFolder(base, kFolderStem), ""};
    if (made.path.empty()) {
      made.why = "cannot make a temporary folder under " + base + ": " + std::strerror(errno);
      ADD_FAILURE() << made.why;
    }
    return made;
  }

 private:
  std::string path_;
  std::string skipReason_;
};

// Puts the working directory back when it goes out of scope, so a test that changes into its
// folder leaves the next test where it started.
class CwdGuard {
 public:
#ifdef _WIN32
  CwdGuard() {
    std::wstring buf(::GetCurrentDirectoryW(0, nullptr), L'\0');
    const DWORD n = buf.empty() ? 0 : ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n > 0 && n < buf.size()) saved_ = detail::narrow(buf.substr(0, n));
    else ADD_FAILURE() << "cannot read the working directory: " << std::strerror(detail::errnoFrom(::GetLastError()));
  }
  ~CwdGuard() {
    if (!saved_.empty() && !::SetCurrentDirectoryW(detail::widen(saved_).c_str()))
      ADD_FAILURE() << "cannot go back to " << saved_;
  }
#else
  CwdGuard() {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) != nullptr) saved_ = buf;
    else ADD_FAILURE() << "cannot read the working directory: " << std::strerror(errno);
  }
  ~CwdGuard() {
    if (!saved_.empty() && ::chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
  }
#endif
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  std::string saved_;
};

}  // namespace testsupport
