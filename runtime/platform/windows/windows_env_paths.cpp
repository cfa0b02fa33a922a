// The Windows side of the path, stream and process calls of the Env (env.hpp).
//
// Paths arrive in UTF-8 and reach every Win32 call as UTF-16 in their
// absolute "\\?\" form (win32::systemPath), so names in any script and paths
// longer than MAX_PATH work; messages name the path as the caller gave it.
// Errors are POSIX error numbers (win32::errnoFromWindows), and errorText()
// gives the texts a Linux run gives for them.

// rand_s is declared only on request, before the C library's headers come in.
#define _CRT_RAND_S

#include "runtime/platform/windows/windows_env.hpp"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <iterator>

#include "runtime/platform/os.hpp"
#include "runtime/platform/windows/win32.hpp"

namespace mg::platform {

namespace {

using win32::Handle;
using win32::isLinkHandle;
using win32::kTypeCharacter;
using win32::kTypeDirectory;
using win32::kTypeFifo;
using win32::kTypeMask;
using win32::openPath;

// The Status of the call that just failed; errno stays as it set it.
Status failure(const char* action, const char* path) { return Status::systemError(errno, action, path); }

// Sets errno from GetLastError() and gives the failure.
Status lastFailure(const char* action, const char* path) {
  win32::failFromLastError();
  return failure(action, path);
}

// Sets errno to `error` and gives the failure.
Status failureWith(int error, const char* action, const char* path) {
  errno = error;
  return failure(action, path);
}

// POSIX tells a path that runs through a file ("page.html/x": ENOTDIR) from
// one that runs through nothing (ENOENT); Windows says "not found" to both.
int refinedError(const std::wstring& path, int error) { return error == ENOENT ? win32::missingOnTheWay(path) : error; }

// The failure of a call on `wide`, the system form of `path`, with errno as
// POSIX would set it.
Status pathFailure(const char* action, const char* path, const std::wstring& wide) {
  errno = refinedError(wide, errno);
  return failure(action, path);
}

// Sets errno from `error`, a Win32 error code, and gives the failure.
Status pathFailure(const char* action, const char* path, const std::wstring& wide, DWORD error) {
  errno = win32::errnoFromWindows(error);
  return pathFailure(action, path, wide);
}

// True when `path` itself (not what it leads to) is a link.
bool isLinkAt(const std::wstring& path) {
  const Handle handle(openPath(path, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT));
  if (!handle.valid()) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(handle.get(), &info) && isLinkHandle(handle.get(), info.dwFileAttributes);
}

// win32::fillInfo with the change time of the file's status, which a status
// record of the C library has and the first answer lacks; the last write
// stands in where the file system keeps none.
bool fillInfo(HANDLE handle, bool lookAtLink, FileInfo& out) {
  if (!win32::fillInfo(handle, lookAtLink, out)) return false;
  FILE_BASIC_INFO basic{};
  if ((out.mode & kTypeMask) != kTypeFifo && (out.mode & kTypeMask) != kTypeCharacter &&
      ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) && basic.ChangeTime.QuadPart > 0) {
    out.changeTime = win32::unixSeconds(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart));
  }
  return true;
}

// The attributes of `path`, INVALID_FILE_ATTRIBUTES with errno set when it
// cannot be examined.
DWORD attributesOf(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) win32::failFromLastError();
  return attributes;
}

// Runs `remove` on `path`, which is read-only, with the read-only bit off for
// the moment: on POSIX the file's own permissions play no part in removing
// it, only the folder's. The bit comes back when the removal still fails.
template <typename Remove>
bool removeReadOnly(const std::wstring& path, DWORD attributes, Remove remove) {
  if (!::SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) return false;
  if (remove()) return true;
  const DWORD error = ::GetLastError();
  ::SetFileAttributesW(path.c_str(), attributes);
  ::SetLastError(error);
  return false;
}

// The calendar fields of `seconds` since 1970 taken as UTC (days to
// year, month and day as the proleptic Gregorian calendar counts them).
// False for a time whose year an int cannot hold.
bool brokenDown(std::int64_t seconds, std::tm& out) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 52;  // some 140 million years
  if (seconds < -kLimit || seconds > kLimit) return false;
  constexpr std::int64_t kDay = 86400;
  std::int64_t days = seconds / kDay;
  std::int64_t rest = seconds % kDay;
  if (rest < 0) {
    rest += kDay;
    --days;
  }
  out = std::tm{};
  out.tm_hour = static_cast<int>(rest / 3600);
  out.tm_min = static_cast<int>(rest % 3600 / 60);
  out.tm_sec = static_cast<int>(rest % 60);
  out.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  // Counted from 0000-03-01, in eras of 400 years, so that a leap day ends
  // each year.
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const std::int64_t dayOfEra = shifted - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  out.tm_year = static_cast<int>(year - 1900);
  out.tm_mon = month - 1;
  out.tm_mday = day;
  out.tm_yday = kDaysBefore[month - 1] + day - 1 + (leap && month > 2 ? 1 : 0);
  out.tm_isdst = 0;
  return true;
}

// The working directory is set by its plain path where it fits the limit the
// system keeps for it (MAX_PATH, the final '\' included); past it only a
// system that allows long paths takes it.
constexpr std::size_t kWorkingDirectoryLimit = MAX_PATH - 2;

}  // namespace

const char kPathSeparator = '\\';

bool WindowsEnv::pathAccessible(const char* path) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return false;
  // Opened rather than asked for attributes, so that a link counts only when
  // what it leads to exists.
  const Handle handle(openPath(wide, FILE_READ_ATTRIBUTES));
  return handle.valid();
}

bool WindowsEnv::canListDirectory(const char* path) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return false;
  const Handle handle(openPath(wide, FILE_LIST_DIRECTORY | SYNCHRONIZE));
  if (!handle.valid()) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(handle.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WindowsEnv::isSymbolicLink(const char* path) {
  const std::wstring wide = win32::systemPath(path);
  return !wide.empty() && isLinkAt(wide);
}

PathProbe WindowsEnv::probePath(const char* path) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return PathProbe::neither;
  // A folder opened for reading is one that can be listed.
  const Handle handle(openPath(wide, GENERIC_READ));
  if (!handle.valid()) return PathProbe::neither;
  FileInfo info;
  if (!fillInfo(handle.get(), false, info)) return PathProbe::readableFile;
  if ((info.mode & kTypeMask) == kTypeDirectory) return PathProbe::listableDirectory;
  // Reading a pipe would wait for a writer.
  if ((info.mode & kTypeMask) == kTypeFifo) return PathProbe::neither;
  return PathProbe::readableFile;
}

bool WindowsEnv::probeReadable(const char* path, StreamStatus* status, bool* statusRead) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return false;
  const Handle handle(openPath(wide, GENERIC_READ));
  if (!handle.valid()) return false;
  FileInfo info;
  const bool haveStatus = fillInfo(handle.get(), false, info);
  if (haveStatus && (info.mode & kTypeMask) == kTypeFifo) return false;
  if (status != nullptr) *status = haveStatus ? info : StreamStatus{};
  if (statusRead != nullptr) *statusRead = haveStatus;
  return true;
}

Status WindowsEnv::readDirectoryNames(const char* path, std::vector<std::string>& names) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return failure("cannot list directory", path);
  std::wstring pattern = wide;
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  std::vector<std::string> found;
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A path that leads to a file is no folder, as on POSIX; nothing matched
    // at all happens only in a drive's root, which lists neither "." nor "..".
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return failureWith(ENOTDIR, "cannot list directory", path);
    if (attributes == INVALID_FILE_ATTRIBUTES || error != ERROR_FILE_NOT_FOUND)
      return pathFailure("cannot list directory", path, wide, error);
  } else {
    do {
      found.push_back(win32::narrow(entry.cFileName));
    } while (::FindNextFileW(find, &entry));
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
      // A listing cut short by an error would silently hide entries.
      return failureWith(win32::errnoFromWindows(error), "cannot list directory", path);
    }
  }
  // Every listing holds "." and "..", as a POSIX one does.
  bool haveDot = false;
  bool haveDotDot = false;
  for (const std::string& name : found) {
    haveDot = haveDot || name == ".";
    haveDotDot = haveDotDot || name == "..";
  }
  names.clear();
  if (!haveDot) names.emplace_back(".");
  if (!haveDotDot) names.emplace_back("..");
  names.insert(names.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return {};
}

Status WindowsEnv::currentDirectory(std::string& out) {
  std::wstring buffer;
  for (;;) {
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return lastFailure("cannot read working directory", ".");
    buffer.assign(needed, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(needed, buffer.data());
    if (length == 0) return lastFailure("cannot read working directory", ".");
    // Another thread may have changed it between the two calls.
    if (length < needed) {
      buffer.resize(length);
      break;
    }
  }
  // Set through its "\\?\" form, a long one is given back in that form.
  buffer = win32::withoutPrefix(buffer);
  // The system keeps the path of a folder removed meanwhile; like POSIX this
  // reports that it cannot be told.
  const std::string narrowed = win32::narrow(buffer);
  const std::wstring check = win32::systemPath(narrowed);
  if (check.empty()) return failure("cannot read working directory", ".");
  const DWORD attributes = attributesOf(check);
  if (attributes == INVALID_FILE_ATTRIBUTES) return failure("cannot read working directory", ".");
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return failureWith(ENOENT, "cannot read working directory", ".");
  out = narrowed;
  return {};
}

Status WindowsEnv::changeDirectory(const char* path) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return failure("cannot change to directory", path);
  const std::wstring plain = win32::withoutPrefix(wide);
  // The working directory of a Windows process holds at most MAX_PATH
  // characters; a longer one is refused here and never handed to the system
  // (some systems take it and overrun the process's buffer for it).
  const bool tooLong = plain.size() > kWorkingDirectoryLimit;
  if (!tooLong && ::SetCurrentDirectoryW(plain.c_str())) return {};
  const DWORD error = ::GetLastError();
  if (tooLong) {
    // An existing folder refused only for its length is a name too long, as
    // POSIX would say of a path past its own limit.
    const DWORD attributes = attributesOf(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) return pathFailure("cannot change to directory", path, wide);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return failureWith(ENOTDIR, "cannot change to directory", path);
    return failureWith(ENAMETOOLONG, "cannot change to directory", path);
  }
  return pathFailure("cannot change to directory", path, wide, error);
}

Status WindowsEnv::makeDirectory(const char* path) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return failure("cannot create directory", path);
  if (::CreateDirectoryW(wide.c_str(), nullptr)) return {};
  return pathFailure("cannot create directory", path, wide, ::GetLastError());
}

Status WindowsEnv::removeDirectory(const char* path) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return failure("cannot remove directory", path);
  const auto remove = [&] { return ::RemoveDirectoryW(wide.c_str()) != 0; };
  if (remove()) return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      if (removeReadOnly(wide, attributes, remove)) return {};
      return lastFailure("cannot remove directory", path);
    }
  }
  return pathFailure("cannot remove directory", path, wide, error);
}

Status WindowsEnv::renameEntry(const char* from, const char* to) {
  const std::wstring source = win32::systemPath(from);
  if (source.empty()) return failure("cannot rename", from);
  const std::wstring target = win32::systemPath(to);
  if (target.empty()) return failure("cannot rename", from);
  if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
  const DWORD error = ::GetLastError();
  // Not found: the source's path, or else the target's, runs through a file.
  errno = win32::errnoFromWindows(error);
  if (errno == ENOENT) errno = refinedError(source, ENOENT);
  if (errno == ENOENT) errno = refinedError(target, ENOENT);
  return failure("cannot rename", from);
}

Status WindowsEnv::unlinkFile(const char* path) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return failure("cannot remove file", path);
  const auto remove = [&] { return ::DeleteFileW(wide.c_str()) != 0; };
  if (remove()) return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // A link to a folder is removed as a folder is; a folder is no file.
      if (!isLinkAt(wide)) return failureWith(EISDIR, "cannot remove file", path);
      if (::RemoveDirectoryW(wide.c_str())) return {};
      return lastFailure("cannot remove file", path);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      if (removeReadOnly(wide, attributes, remove)) return {};
      return lastFailure("cannot remove file", path);
    }
  }
  return pathFailure("cannot remove file", path, wide, error);
}

std::FILE* WindowsEnv::openStream(const char* path, const char* mode, Status* status) {
  // The mode as the C library here takes it: always binary, so that no line
  // end is ever translated; 'x' (the file must not exist) done by an open of
  // our own, since this library has none; other letters ignored, as glibc
  // ignores those it does not know. Passed on, a letter this library does not
  // know would stop the process rather than fail the call.
  std::wstring wideMode;
  bool plus = false;
  bool exclusive = false;
  const char kind = mode[0];
  if (kind != 'r' && kind != 'w' && kind != 'a') {
    errno = EINVAL;
    if (status != nullptr) *status = failure("cannot open", path);
    return nullptr;
  }
  wideMode += static_cast<wchar_t>(kind);
  for (const char* c = mode + 1; *c != '\0'; ++c) {
    if (*c == '+' && !plus) {
      plus = true;
      wideMode += L'+';
    } else if (*c == 'x') {
      exclusive = kind == 'w';
    }
  }
  wideMode += L'b';

  std::FILE* stream = nullptr;
  const std::wstring wide = win32::systemPath(path);
  if (!wide.empty()) {
    _doserrno = 0;
    if (exclusive) {
      const int flags = _O_CREAT | _O_EXCL | _O_BINARY | (plus ? _O_RDWR : _O_WRONLY);
      const int fd = ::_wopen(wide.c_str(), flags, _S_IREAD | _S_IWRITE);
      if (fd != -1) {
        stream = ::_wfdopen(fd, wideMode.c_str());
        if (stream == nullptr) {
          const int error = errno;
          ::_close(fd);
          ::DeleteFileW(wide.c_str());
          errno = error;
        }
      }
    } else {
      stream = ::_wfopen(wide.c_str(), wideMode.c_str());
    }
    if (stream == nullptr && _doserrno != 0) {
      // The library's own translation says "Permission denied" for a file
      // another program holds; ours says so, and that a folder is one.
      errno = refinedError(wide, win32::errnoFromWindows(_doserrno));
      if (errno == EACCES) {
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) errno = EISDIR;
      }
    }
  }
  if (stream == nullptr && status != nullptr) *status = failure("cannot open", path);
  return stream;
}

Status WindowsEnv::streamStatus(std::FILE* stream, StreamStatus& out) {
  const intptr_t handle = ::_get_osfhandle(::_fileno(stream));
  if (handle == -1) return failureWith(EBADF, "cannot read status of", "stream");
  FileInfo info;
  if (!fillInfo(reinterpret_cast<HANDLE>(handle), false, info)) return failure("cannot read status of", "stream");
  out = info;
  return {};
}

std::size_t WindowsEnv::openFileLimit() {
  // The system sets no limit worth telling: a process may hold millions of
  // handles, and the platform layer's descriptors are handles in a table of
  // its own. Callers then use their own budget.
  return 0;
}

unsigned WindowsEnv::usableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    // The mask covers one processor group. A process nobody restricted runs
    // on every group of a machine that has several.
    if (process == system && ::GetActiveProcessorGroupCount() > 1) {
      const DWORD all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
      if (all > 0) return static_cast<unsigned>(all);
    }
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  const DWORD all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return all > 0 ? static_cast<unsigned>(all) : 1;
}

// A file's owner is a security descriptor's, which FileInfo does not carry.
const bool kFilesHaveOwners = false;

std::uint32_t WindowsEnv::effectiveUser() {
  // Windows has no user whose rights pass every permission check, so no
  // process is ever root here: a constant that is not root's 0. Files report
  // user 0 (file_info.hpp), so nothing is taken for another user's.
  return 1;
}

std::uint32_t WindowsEnv::processId() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

unsigned WindowsEnv::fileCreationMask() {
  // New files get no permission bits taken away: the folder's access rules,
  // not a mask, decide who may use them.
  return 0;
}

bool WindowsEnv::systemRandom(std::uint64_t& out) {
  unsigned int high = 0;
  unsigned int low = 0;
  if (::rand_s(&high) != 0 || ::rand_s(&low) != 0) return false;
  out = (std::uint64_t{high} << 32) | low;
  return true;
}

bool WindowsEnv::localTime(std::int64_t seconds, std::tm& out) {
  // The library reads TZ once unless asked again; asking makes a time zone
  // set later in the process count.
  ::_tzset();
  const __time64_t t = static_cast<__time64_t>(seconds);
  if (::_localtime64_s(&out, &t) == 0) return true;
  // The library converts no time before 1970 (nor past the year 3000): such
  // a time is given in the zone's standard time, since the library knows no
  // daylight-saving rules for it.
  return brokenDown(seconds - _timezone, out);  // _timezone: seconds west of UTC
}

std::int64_t WindowsEnv::clockSeconds() { return static_cast<std::int64_t>(::_time64(nullptr)); }

const char* errorText(int error) {
  // The texts a Linux system gives, so a run reports alike on both.
  switch (error) {
    case 0:
      return "Success";
    case win32::kInUseByAnother:
      return "file is open in another program";
    case EPERM:
      return "Operation not permitted";
    case ENOENT:
      return "No such file or directory";
    case ESRCH:
      return "No such process";
    case EINTR:
      return "Interrupted system call";
    case EIO:
      return "Input/output error";
    case ENXIO:
      return "No such device or address";
    case E2BIG:
      return "Argument list too long";
    case ENOEXEC:
      return "Exec format error";
    case EBADF:
      return "Bad file descriptor";
    case ECHILD:
      return "No child processes";
    case EAGAIN:
      return "Resource temporarily unavailable";
    case ENOMEM:
      return "Cannot allocate memory";
    case EACCES:
      return "Permission denied";
    case EFAULT:
      return "Bad address";
    case EBUSY:
      return "Device or resource busy";
    case EEXIST:
      return "File exists";
    case EXDEV:
      return "Invalid cross-device link";
    case ENODEV:
      return "No such device";
    case ENOTDIR:
      return "Not a directory";
    case EISDIR:
      return "Is a directory";
    case ENFILE:
      return "Too many open files in system";
    case EMFILE:
      return "Too many open files";
    case ENOTTY:
      return "Inappropriate ioctl for device";
    case EFBIG:
      return "File too large";
    case ENOSPC:
      return "No space left on device";
    case ESPIPE:
      return "Illegal seek";
    case EROFS:
      return "Read-only file system";
    case EMLINK:
      return "Too many links";
    case EPIPE:
      return "Broken pipe";
    case EDOM:
      return "Numerical argument out of domain";
    case EDEADLK:
      return "Resource deadlock avoided";
    case ENAMETOOLONG:
      return "File name too long";
    case ENOLCK:
      return "No locks available";
    case ENOSYS:
      return "Function not implemented";
    case ENOTEMPTY:
      return "Directory not empty";
    case EINVAL:
      return "Invalid argument";
    case ERANGE:
      return "Numerical result out of range";
    case EILSEQ:
      return "Invalid or incomplete multibyte or wide character";
    case ENOTSUP:
      return "Operation not supported";
    case EAFNOSUPPORT:
      return "Address family not supported by protocol";
    case EADDRINUSE:
      return "Address already in use";
    case EADDRNOTAVAIL:
      return "Cannot assign requested address";
    case EISCONN:
      return "Transport endpoint is already connected";
    case ENOBUFS:
      return "No buffer space available";
    case ECONNABORTED:
      return "Software caused connection abort";
    case EALREADY:
      return "Operation already in progress";
    case ECONNREFUSED:
      return "Connection refused";
    case ECONNRESET:
      return "Connection reset by peer";
    case EDESTADDRREQ:
      return "Destination address required";
    case EHOSTUNREACH:
      return "No route to host";
    case EMSGSIZE:
      return "Message too long";
    case ENETDOWN:
      return "Network is down";
    case ENETRESET:
      return "Network dropped connection on reset";
    case ENETUNREACH:
      return "Network is unreachable";
    case ENOPROTOOPT:
      return "Protocol not available";
    case ENOTSOCK:
      return "Socket operation on non-socket";
    case ENOTCONN:
      return "Transport endpoint is not connected";
    case ECANCELED:
      return "Operation canceled";
    case EINPROGRESS:
      return "Operation now in progress";
    // Two numbers here where a Linux system has one for both names.
    case EOPNOTSUPP:
      return "Operation not supported";
    case EWOULDBLOCK:
      return "Resource temporarily unavailable";
    case EOWNERDEAD:
      return "Owner died";
    case EPROTO:
      return "Protocol error";
    case EPROTONOSUPPORT:
      return "Protocol not supported";
    case EBADMSG:
      return "Bad message";
    case EIDRM:
      return "Identifier removed";
    case ENODATA:
      return "No data available";
    case ENOLINK:
      return "Link has been severed";
    case ENOMSG:
      return "No message of desired type";
    case ENOSR:
      return "Out of streams resources";
    case ENOSTR:
      return "Device not a stream";
    case ENOTRECOVERABLE:
      return "State not recoverable";
    case ETIME:
      return "Timer expired";
    case ETIMEDOUT:
      return "Connection timed out";
    case ELOOP:
      return "Too many levels of symbolic links";
    case EPROTOTYPE:
      return "Protocol wrong type for socket";
    case EOVERFLOW:
      return "Value too large for defined data type";
    default:
      break;
  }
  thread_local char unknown[32];
  std::snprintf(unknown, sizeof unknown, "Unknown error %d", error);
  return unknown;
}

// The C runtime has no memmem: a Boyer-Moore-Horspool search skips through a
// page far faster than a loop of first-character matches, '<' being common.
const char* findBytes(const char* bytes, std::size_t size, const char* needle, std::size_t length) {
  if (length == 0) return bytes;
  if (length > size) return nullptr;
  const char* end = bytes + size;
  const char* found = std::search(bytes, end, std::boyer_moore_horspool_searcher(needle, needle + length));
  return found == end ? nullptr : found;
}

// The buffer is flushed first, on its own: a C runtime's fclose may give success although the
// writes of its flush failed (Wine's does), which would tell a file whose last bytes never
// reached the disk written.
int WindowsEnv::closeStream(std::FILE* stream) {
  const int flushed = std::fflush(stream);
  const int closed = std::fclose(stream);
  return flushed != 0 ? EOF : closed;
}

int WindowsEnv::seekStream(std::FILE* stream, long offset) { return std::fseek(stream, offset, SEEK_SET); }

Env& systemEnv() {
  static Env* const env = new WindowsEnv();
  return *env;
}

}  // namespace mg::platform
