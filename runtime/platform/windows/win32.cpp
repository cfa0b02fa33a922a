// The Windows side's shared helpers: UTF-8 and UTF-16, the "\\?\" form of
// paths, and Win32 error codes as errno values.
#include "runtime/platform/windows/win32.hpp"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <vector>

namespace mg::platform::win32 {

namespace {

constexpr wchar_t kLongPrefix[] = L"\\\\?\\";      // "\\?\"
constexpr wchar_t kUncPrefix[] = L"\\\\?\\UNC\\";  // "\\?\UNC\"
constexpr wchar_t kDevicePrefix[] = L"\\\\.\\";    // "\\.\"
constexpr std::size_t kLongPrefixLength = 4;
constexpr std::size_t kUncPrefixLength = 8;

bool startsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A name that does not depend on the folder it is looked up in: rooted
// ("\x", "/x", "\\server\share") or with a drive ("C:\x", also "C:x", which
// stands for that drive's own working directory).
bool isAbsolute(std::string_view name) {
  if (!name.empty() && isSeparator(name[0])) return true;
  return name.size() >= 2 && isLetter(name[0]) && name[1] == ':';
}

// Where the names below the root of a "\\?\" path start: just after
// "\\?\C:\", "\\?\UNC\server\share\" or "\\?\Volume{...}\". The root keeps its
// final separator: "\\?\C:" without it would name the volume itself.
std::size_t rootLength(const std::wstring& path) {
  std::size_t start = kLongPrefixLength;
  int parts = 1;
  if (startsWith(path, kUncPrefix)) {
    start = kUncPrefixLength;
    parts = 2;  // server and share
  }
  std::size_t at = start;
  for (int i = 0; i < parts; ++i) {
    std::size_t end = path.find(L'\\', at);
    if (end == std::wstring::npos) return path.size();
    at = end + 1;
  }
  return at;
}

// Resolves "." and ".." and drops empty names in a "\\?\" path, by its text
// alone: the system takes the names of that form literally. ".." at the root
// stays at the root, as it does everywhere.
std::wstring resolvedLexically(const std::wstring& path) {
  const std::size_t root = rootLength(path);
  std::vector<std::wstring_view> names;
  for (std::size_t at = root; at < path.size();) {
    std::size_t end = path.find(L'\\', at);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring_view name(path.data() + at, end - at);
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != L".") {
      names.push_back(name);
    }
    at = end + 1;
  }
  std::wstring out = path.substr(0, root);
  if (out.empty() || out.back() != L'\\') out.push_back(L'\\');
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back(L'\\');
    out.append(names[i]);
  }
  return out;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size() > INT_MAX ? INT_MAX : utf8.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), needed);
  return out;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size() > INT_MAX ? INT_MAX : utf16.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), needed, nullptr, nullptr);
  return out;
}

std::wstring systemPath(std::string_view path) {
  if (path.empty()) {
    errno = ENOENT;
    return {};
  }
  std::wstring wide = widen(path);
  if (wide.empty()) {
    errno = EINVAL;
    return {};
  }
  if (startsWith(wide, kLongPrefix)) return wide;  // already in the system's own form
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  std::wstring full(std::max<std::size_t>(wide.size() + 64, MAX_PATH), L'\0');
  for (;;) {
    DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) {
      failFromLastError();
      return {};
    }
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
  // A final separator goes, but the root's: "C:\site\" is the folder "C:\site".
  if (startsWith(full, kLongPrefix)) return resolvedLexically(full);
  if (startsWith(full, kDevicePrefix)) return resolvedLexically(kLongPrefix + full.substr(kLongPrefixLength));
  if (startsWith(full, L"\\\\")) return resolvedLexically(kUncPrefix + full.substr(2));
  return resolvedLexically(kLongPrefix + full);
}

std::wstring systemPathIn(const std::wstring& folder, std::string_view name) {
  if (isAbsolute(name) || folder.empty()) return systemPath(name);
  std::wstring path = folder;
  if (path.back() != L'\\') path.push_back(L'\\');
  std::wstring wide = widen(name);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  path += wide;
  return resolvedLexically(path);
}

std::wstring withoutPrefix(const std::wstring& path) {
  if (startsWith(path, kUncPrefix)) return L"\\\\" + path.substr(kUncPrefixLength);
  if (startsWith(path, kLongPrefix)) return path.substr(kLongPrefixLength);
  return path;
}

int errnoFromWindows(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD:
      return EPERM;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kInUseByAnother;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return EOPNOTSUPP;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_NOT_A_REPARSE_POINT:
    case ERROR_INVALID_REPARSE_DATA:
      return EINVAL;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_TOO_MANY_LINKS:
      return EMLINK;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    default:
      return EIO;
  }
}

int failFromLastError() {
  errno = errnoFromWindows(::GetLastError());
  return -1;
}

std::int64_t unixSeconds(std::uint64_t fileTimeTicks) {
  constexpr std::uint64_t kTicksPerSecond = 10'000'000;
  constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  return static_cast<std::int64_t>(fileTimeTicks / kTicksPerSecond) - kSecondsFrom1601To1970;
}

HANDLE openPath(const std::wstring& path, DWORD access, DWORD flags) {
  const HANDLE handle = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) failFromLastError();
  return handle;
}

bool isLinkTag(DWORD tag) { return tag == 0 || IsReparseTagNameSurrogate(tag) != 0; }

bool isLinkHandle(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return isLinkTag(tag.ReparseTag);
}

namespace {

std::uint64_t joined(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

std::uint64_t ticksOf(const FILETIME& time) { return joined(time.dwHighDateTime, time.dwLowDateTime); }

// The type and permission bits a file of these attributes shows: a link (when
// links are looked at), a folder, or a regular file, read-only or not.
std::uint32_t modeOf(HANDLE handle, bool lookAtLink, DWORD attributes) {
  if (lookAtLink && isLinkHandle(handle, attributes)) return kTypeLink | 0777;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return kTypeDirectory | 0777;
  return kTypeRegular | ((attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666);
}

}  // namespace

bool fillInfo(HANDLE handle, bool lookAtLink, FileInfo& out) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    // Asked only now: asking a file on disk for its type may count as
    // reading it and change its access time.
    const DWORD error = ::GetLastError();
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
      out = FileInfo{};
      out.mode = (type == FILE_TYPE_PIPE ? kTypeFifo : kTypeCharacter) | 0666;
      out.links = 1;
      return true;
    }
    errno = errnoFromWindows(error);
    return false;
  }
  const DWORD attributes = info.dwFileAttributes;
  out = FileInfo{};
  out.device = info.dwVolumeSerialNumber;
  out.inode = joined(info.nFileIndexHigh, info.nFileIndexLow);
  out.links = info.nNumberOfLinks;
  out.size = static_cast<std::int64_t>(joined(info.nFileSizeHigh, info.nFileSizeLow));
  out.accessTime = unixSeconds(ticksOf(info.ftLastAccessTime));
  out.modifyTime = unixSeconds(ticksOf(info.ftLastWriteTime));
  out.changeTime = out.modifyTime;
  out.attributes = attributes;
  out.mode = modeOf(handle, lookAtLink, attributes);
  return true;
}

namespace {

// The answers of the three questions fillInfoOnVolume asks: each is one the
// file system answers from the file alone, where the question of them all
// at once also asks for the file's name (which some systems look up apart).
struct BasicInformation {
  LARGE_INTEGER creationTime;
  LARGE_INTEGER lastAccessTime;
  LARGE_INTEGER lastWriteTime;
  LARGE_INTEGER changeTime;
  ULONG attributes;
};
struct StandardInformation {
  LARGE_INTEGER allocationSize;
  LARGE_INTEGER endOfFile;
  ULONG links;
  BOOLEAN deletePending;
  BOOLEAN directory;
};
struct InternalInformation {
  LARGE_INTEGER index;
};

struct StatusBlock {
  union {
    LONG status;
    PVOID pointer;
  };
  ULONG_PTR information;
};

using QueryInformationFile = LONG(NTAPI*)(HANDLE, StatusBlock*, PVOID, ULONG, int);
constexpr int kFileBasicInformation = 4;
constexpr int kFileStandardInformation = 5;
constexpr int kFileInternalInformation = 6;

// The system's own call under GetFileInformationByHandle, looked up once;
// null where it cannot be found.
QueryInformationFile queryInformationFile() {
  static const QueryInformationFile query = [] {
    const HMODULE system = ::GetModuleHandleW(L"ntdll.dll");
    return system == nullptr ? nullptr
                             : reinterpret_cast<QueryInformationFile>(
                                   reinterpret_cast<void*>(::GetProcAddress(system, "NtQueryInformationFile")));
  }();
  return query;
}

template <typename Answer>
bool ask(QueryInformationFile query, HANDLE handle, int what, Answer& answer) {
  StatusBlock io{};
  return query(handle, &io, &answer, sizeof answer, what) == 0;
}

}  // namespace

bool fillInfoOnVolume(HANDLE handle, bool lookAtLink, std::uint64_t volume, FileInfo& out) {
  const QueryInformationFile query = queryInformationFile();
  BasicInformation basic{};
  StandardInformation standard{};
  InternalInformation internal{};
  if (query == nullptr || !ask(query, handle, kFileBasicInformation, basic) ||
      !ask(query, handle, kFileStandardInformation, standard) ||
      !ask(query, handle, kFileInternalInformation, internal))
    return fillInfo(handle, lookAtLink, out);
  const DWORD attributes = basic.attributes;
  out = FileInfo{};
  out.device = volume;
  out.inode = static_cast<std::uint64_t>(internal.index.QuadPart);
  out.links = standard.links;
  out.size = standard.endOfFile.QuadPart;
  out.accessTime = unixSeconds(static_cast<std::uint64_t>(basic.lastAccessTime.QuadPart));
  out.modifyTime = unixSeconds(static_cast<std::uint64_t>(basic.lastWriteTime.QuadPart));
  out.changeTime = out.modifyTime;
  out.attributes = attributes;
  out.mode = modeOf(handle, lookAtLink, attributes);
  return true;
}

int missingOnTheWay(const std::wstring& path) {
  std::wstring above = path;
  for (;;) {
    const std::size_t cut = above.find_last_of(L'\\');
    // Stop at the root of the "\\?\" form: what is left is no name to ask.
    if (cut == std::wstring::npos || cut < 7) return ENOENT;
    above.resize(cut);
    const DWORD attributes = ::GetFileAttributesW(above.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENOENT : ENOTDIR;
    const DWORD error = ::GetLastError();
    if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) return ENOENT;
  }
}

}  // namespace mg::platform::win32
