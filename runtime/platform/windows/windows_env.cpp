// The Windows side of the Env's descriptor calls: each does on Win32 what the POSIX call of
// the same name does, -1 and errno included.
//
// Descriptors are small ints, as on POSIX: a table maps each to its HANDLE,
// the absolute path it was opened by (in the "\\?\" form) and whether it is a
// folder. A name relative to a folder descriptor is that folder's path plus
// the name. Folders are held without FILE_SHARE_DELETE, so nobody renames or
// removes one while it is held and its path stays true; files share
// everything, as POSIX files do.
//
// Each descriptor keeps its own file position: read and write use it, readAt
// and writeAt give their offset to the system and leave it alone, as pread
// and pwrite do.
#include "runtime/platform/windows/windows_env.hpp"

#include <io.h>
#include <windows.h>

// After windows.h, which it needs.
#include <aclapi.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/platform/os.hpp"
#include "runtime/platform/windows/win32.hpp"

namespace mg::platform {

const int kWorkingDirectory = -100;
const bool kRemovedAtCloseWorks = true;

namespace {

using win32::failFromLastError;

using win32::isLinkTag;
using win32::kTypeDirectory;
using win32::kTypeLink;
using win32::kTypeMask;
using win32::kTypeRegular;
using win32::missingOnTheWay;

// The attributes a program may give a file, and those FILE_BASIC_INFO sets
// at all (others there are the system's and are left out of a change).
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kBasicInfoAttributes = kSettableAttributes | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE;

constexpr DWORD kShareFile = win32::kShareAll;
constexpr DWORD kShareFolder = FILE_SHARE_READ | FILE_SHARE_WRITE;

// One call moves at most this many bytes: the count must fit a `long`.
constexpr DWORD kMaxTransfer = DWORD{1} << 30;

// The table's descriptors start high, so that the numbers below stay the C
// runtime's own descriptors (0, 1, 2 and whatever _open gave): a library
// caller may hand one to a call that takes a descriptor (Array::readFrom).
constexpr int kFirstDescriptor = 1 << 16;

struct Descriptor {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring path;
  bool directory = false;
  std::atomic<std::int64_t> position{0};
  bool borrowed = false;  // a C runtime descriptor's handle: its own file pointer moves
  // The serial number of the file's volume, once known (it never changes
  // for an open file): learned from the folder a plain name was opened in,
  // or from the first full answer about the file.
  std::atomic<bool> volumeKnown{false};
  std::atomic<std::uint64_t> volume{0};
  // What the system told of the file as it was opened, given once as the
  // answer of the first fileInfo(): nothing has been done through this
  // descriptor meanwhile, so it is what the system would say again. Any
  // change made through the descriptor drops it.
  FileInfo atOpen;
  std::atomic<bool> atOpenGiven{true};
  // Made by this open (CREATE_NEW): a regular file whose attributes are
  // those it was made with until a change is asked.
  bool made = false;
};

// The C runtime descriptor `fd` as a Descriptor of its own handle, reading and
// writing at the handle's file pointer; null with errno EBADF.
std::shared_ptr<Descriptor> borrowRuntimeDescriptor(int fd) {
  const intptr_t handle = ::_get_osfhandle(fd);
  if (handle == -1 || handle == -2) {
    errno = EBADF;
    return nullptr;
  }
  auto d = std::make_shared<Descriptor>();
  d->handle = reinterpret_cast<HANDLE>(handle);
  d->borrowed = true;
  LARGE_INTEGER now{};
  if (::SetFilePointerEx(d->handle, LARGE_INTEGER{}, &now, FILE_CURRENT)) d->position = now.QuadPart;
  return d;
}

// Moves a borrowed handle's file pointer past what a read or write moved.
void advanceBorrowed(const Descriptor& d, long n) {
  if (!d.borrowed || n <= 0) return;
  LARGE_INTEGER by{};
  by.QuadPart = n;
  (void)::SetFilePointerEx(d.handle, by, nullptr, FILE_CURRENT);
}

class DescriptorTable {
 public:
  int add(std::shared_ptr<Descriptor> descriptor) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t slot = lowestFree_;
    while (slot < slots_.size() && slots_[slot] != nullptr) ++slot;
    if (slot == slots_.size()) slots_.push_back(nullptr);
    slots_[slot] = std::move(descriptor);
    lowestFree_ = slot + 1;
    return static_cast<int>(slot) + kFirstDescriptor;
  }

  // The descriptor `fd`, or null with errno EBADF.
  std::shared_ptr<Descriptor> find(int fd) {
    if (fd >= 0 && fd < kFirstDescriptor) return borrowRuntimeDescriptor(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t slot = indexOf(fd);
    if (slot < slots_.size() && slots_[slot] != nullptr) return slots_[slot];
    errno = EBADF;
    return nullptr;
  }

  // Takes `fd` out of the table; null with errno EBADF when it was not there.
  std::shared_ptr<Descriptor> remove(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t slot = indexOf(fd);
    if (slot >= slots_.size() || slots_[slot] == nullptr) {
      errno = EBADF;
      return nullptr;
    }
    std::shared_ptr<Descriptor> out = std::move(slots_[slot]);
    slots_[slot] = nullptr;
    lowestFree_ = std::min(lowestFree_, slot);
    return out;
  }

 private:
  static std::size_t indexOf(int fd) {
    return fd < kFirstDescriptor ? SIZE_MAX : static_cast<std::size_t>(fd - kFirstDescriptor);
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<Descriptor>> slots_;
  std::size_t lowestFree_ = 0;
};

// Made once and never destroyed, so calls made while the program exits still
// find it.
DescriptorTable& table() {
  static DescriptorTable* const descriptors = new DescriptorTable();
  return *descriptors;
}

bool endsWithSeparator(const char* name) {
  const std::size_t size = std::strlen(name);
  return size > 0 && (name[size - 1] == '/' || name[size - 1] == '\\');
}

// The system path of `name` in the folder `dirFd`; empty with errno set when
// `dirFd` is no open folder or the name is empty. A name that ends in a
// separator can only be a folder, as on POSIX: `folderOnly` says so, since
// the path itself no longer shows it.
std::wstring pathAt(int dirFd, const char* name, bool* folderOnly = nullptr) {
  if (name[0] == '\0') {
    errno = ENOENT;
    return {};
  }
  if (folderOnly != nullptr) *folderOnly = endsWithSeparator(name);
  if (dirFd == kWorkingDirectory) return win32::systemPath(name);
  std::shared_ptr<Descriptor> folder = table().find(dirFd);
  if (folder == nullptr) return {};
  if (!folder->directory) {
    errno = ENOTDIR;
    return {};
  }
  return win32::systemPathIn(folder->path, name);
}

// -1 with errno for the Win32 `error` of a call on `path`.
int failAt(const std::wstring& path, DWORD error) {
  errno = error == ERROR_PATH_NOT_FOUND ? missingOnTheWay(path) : win32::errnoFromWindows(error);
  return -1;
}

int failAtLastError(const std::wstring& path) { return failAt(path, ::GetLastError()); }

// The same for a call on two paths: ENOTDIR when either met a file on the way.
int failAtEither(const std::wstring& one, const std::wstring& other, DWORD error) {
  if (error == ERROR_PATH_NOT_FOUND) {
    errno = missingOnTheWay(one) == ENOTDIR || missingOnTheWay(other) == ENOTDIR ? ENOTDIR : ENOENT;
    return -1;
  }
  errno = win32::errnoFromWindows(error);
  return -1;
}

// The descriptor's answer for fileInfo(): the one taken at its open if not
// given yet, else the system's, on the volume the descriptor knows.
bool describe(Descriptor& d, FileInfo& out) {
  if (!d.atOpenGiven.exchange(true)) {
    out = d.atOpen;
    return true;
  }
  if (d.volumeKnown.load()) return win32::fillInfoOnVolume(d.handle, true, d.volume.load(), out);
  if (!win32::fillInfo(d.handle, true, out)) return false;
  if (!d.borrowed && (out.mode & kTypeMask) != 0 && out.device != 0) {
    d.volume = out.device;
    d.volumeKnown = true;
  }
  return true;
}

// A descriptor's file changed through it: what was known of it at its open
// no longer holds.
void changedThrough(Descriptor& d) { d.atOpenGiven = true; }

// A name of an entry of the folder itself, which is on the folder's volume
// unless it is a reparse point (a volume may be mounted at one).
bool plainName(const char* name) { return std::strpbrk(name, "/\\:") == nullptr && std::strcmp(name, "..") != 0; }

// The attributes and reparse tag of an open handle.
bool attributesOf(HANDLE handle, DWORD& attributes, DWORD& tag) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
    // Some file systems answer only the older question.
    BY_HANDLE_FILE_INFORMATION basic{};
    if (!::GetFileInformationByHandle(handle, &basic)) return false;
    attributes = basic.dwFileAttributes;
    tag = 0;
    return true;
  }
  attributes = info.FileAttributes;
  tag = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.ReparseTag : 0;
  return true;
}

bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// Closes `handle` and gives -1 with errno `error`.
int closeAndFail(HANDLE handle, int error) {
  ::CloseHandle(handle);
  errno = error;
  return -1;
}

// Gives the open file the attributes `wanted` (only those FILE_BASIC_INFO
// sets); the times stay as they are. A handle without the right to change
// attributes lends its file to a second handle that has it, as fchmod works
// on any descriptor.
int setAttributes(HANDLE handle, DWORD wanted) {
  FILE_BASIC_INFO info{};
  info.FileAttributes = wanted & kBasicInfoAttributes;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (::SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info)) return 0;
  if (::GetLastError() != ERROR_ACCESS_DENIED) return failFromLastError();
  HANDLE writer = ::ReOpenFile(handle, FILE_WRITE_ATTRIBUTES, kShareFile, FILE_FLAG_BACKUP_SEMANTICS);
  if (writer == INVALID_HANDLE_VALUE) {
    errno = EACCES;
    return -1;
  }
  const bool set = ::SetFileInformationByHandle(writer, FileBasicInfo, &info, sizeof info);
  const DWORD error = ::GetLastError();
  ::CloseHandle(writer);
  if (set) return 0;
  errno = win32::errnoFromWindows(error);
  return -1;
}

// Changes the attributes of the open file `fd` named by `mask` to those of `bits`.
int changeAttributeBits(int fd, DWORD mask, DWORD bits) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  if (d == nullptr) return -1;
  changedThrough(*d);
  // A file this program made has only what it was made with; all of them
  // asked for are given at once, without asking what it has.
  if (d->made && mask == kSettableAttributes) {
    d->made = false;
    return setAttributes(d->handle, bits & mask);
  }
  d->made = false;
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(d->handle, FileBasicInfo, &info, sizeof info)) return failFromLastError();
  const DWORD wanted = (info.FileAttributes & ~mask) | (bits & mask);
  if ((wanted & kBasicInfoAttributes) == (info.FileAttributes & kBasicInfoAttributes)) return 0;
  return setAttributes(d->handle, wanted);
}

// The reparse tag of the name itself, or 0 when it is none or cannot be asked.
DWORD reparseTagAt(const std::wstring& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareFile, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  DWORD attributes = 0, tag = 0;
  if (!attributesOf(handle, attributes, tag)) tag = 0;
  ::CloseHandle(handle);
  return tag;
}

// True when another program holds `path` open without letting it be
// deleted or replaced: what a refused replace or removal then means.
bool heldByAnother(const std::wstring& path) {
  HANDLE handle = ::CreateFileW(path.c_str(), DELETE, kShareFile, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// Runs `call` once more with the read-only attribute of `path` cleared, as
// POSIX removes and replaces a name whatever its file's permissions; the
// attribute comes back when the call fails again. The Win32 error of the
// last try, 0 when it worked.
template <typename Call>
DWORD retryWithoutReadOnly(const std::wstring& path, DWORD error, Call call) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return error;
  DWORD cleared = attributes & kBasicInfoAttributes & ~FILE_ATTRIBUTE_READONLY;
  if (cleared == 0) cleared = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileAttributesW(path.c_str(), cleared)) return error;
  if (call()) return 0;
  error = ::GetLastError();
  ::SetFileAttributesW(path.c_str(), attributes & kBasicInfoAttributes);
  return error;
}

int failWith(DWORD error) {
  errno = win32::errnoFromWindows(error);
  return -1;
}

// Reads or writes at `offset` through the descriptor's handle.
long transfer(const Descriptor& d, void* buffer, std::size_t size, std::int64_t offset, bool writing) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  if (d.directory) {
    errno = EISDIR;
    return -1;
  }
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, kMaxTransfer));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  DWORD done = 0;
  const BOOL ok =
      writing ? ::WriteFile(d.handle, buffer, want, &done, &at) : ::ReadFile(d.handle, buffer, want, &done, &at);
  if (!ok) {
    const DWORD error = ::GetLastError();
    // Reading at or past the end, or from a pipe whose writer is gone, is the end.
    if (!writing && (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)) return 0;
    return failWith(error);
  }
  return static_cast<long>(done);
}

// The layout of the answer to FSCTL_GET_REPARSE_POINT for the two kinds of
// link: a fixed head, then the names as UTF-16 at offsets counted from the
// start of the path buffer.
struct ReparseHead {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteOffset;
  USHORT substituteLength;
  USHORT printOffset;
  USHORT printLength;
};
constexpr std::size_t kSymlinkPathBuffer = sizeof(ReparseHead) + sizeof(ULONG);  // after the flags
constexpr std::size_t kMountPointPathBuffer = sizeof(ReparseHead);

// The text of the link whose reparse data is `data`; false (errno EINVAL)
// when it is no link.
bool linkText(const unsigned char* data, std::size_t size, std::string& out) {
  ReparseHead head{};
  if (size < sizeof head) {
    errno = EINVAL;
    return false;
  }
  std::memcpy(&head, data, sizeof head);
  std::size_t names;
  if (head.tag == IO_REPARSE_TAG_SYMLINK) {
    names = kSymlinkPathBuffer;
  } else if (head.tag == IO_REPARSE_TAG_MOUNT_POINT) {
    names = kMountPointPathBuffer;
  } else {
    errno = EINVAL;
    return false;
  }
  auto name = [&](USHORT offset, USHORT length, std::wstring& text) {
    if (names + offset + length > size) return false;
    text.resize(length / sizeof(wchar_t));
    std::memcpy(text.data(), data + names + offset, text.size() * sizeof(wchar_t));
    return true;
  };
  std::wstring text;
  if (!name(head.printOffset, head.printLength, text)) {
    errno = EINVAL;
    return false;
  }
  if (text.empty()) {
    if (!name(head.substituteOffset, head.substituteLength, text)) {
      errno = EINVAL;
      return false;
    }
    // The system's own form of an absolute target: "\??\C:\x", "\??\UNC\server\share".
    if (text.compare(0, 8, L"\\??\\UNC\\") == 0) {
      text = L"\\\\" + text.substr(8);
    } else if (text.compare(0, 4, L"\\??\\") == 0) {
      text = text.substr(4);
    }
  }
  text = win32::withoutPrefix(text);
  out = win32::narrow(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return true;
}

// A listing reads the folder's own handle, a buffer of entries at a time,
// each with its file index and attributes: the walk knows every file without
// opening it. Where the file system gives no such entries, it searches by
// name instead (without file indexes).
struct Listing {
  std::shared_ptr<Descriptor> folder;  // the folder read, or none for a search
  HANDLE own = INVALID_HANDLE_VALUE;   // a handle opened for the listing alone
  std::vector<unsigned char> buffer;   // entries read and not all given yet
  std::size_t next = 0;                // offset of the next one, SIZE_MAX: none left in the buffer
  bool restart = true;                 // the next read starts from the folder's first entry
  bool ended = false;
  HANDLE find = INVALID_HANDLE_VALUE;  // the search; none for an empty folder
  WIN32_FIND_DATAW data{};
  bool pending = false;  // `data` holds an entry not given yet
};

constexpr std::size_t kListingBuffer = 64 * 1024;

HANDLE listedHandle(const Listing& l) { return l.own != INVALID_HANDLE_VALUE ? l.own : l.folder->handle; }

// Reads the next buffer of entries: 1, 0 at the end, -1 with errno.
int readEntries(Listing& l) {
  const FILE_INFO_BY_HANDLE_CLASS what = l.restart ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
  if (!::GetFileInformationByHandleEx(listedHandle(l), what, l.buffer.data(), static_cast<DWORD>(l.buffer.size()))) {
    const DWORD error = ::GetLastError();
    // A folder without a single entry, not even "." (a drive's root can be one).
    if (error == ERROR_NO_MORE_FILES || (l.restart && error == ERROR_FILE_NOT_FOUND)) {
      l.ended = true;
      return 0;
    }
    return failWith(error);
  }
  l.restart = false;
  l.next = 0;
  return 1;
}

DirectoryEntry::Kind kindOf(DWORD attributes, DWORD tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && isLinkTag(tag)) return DirectoryEntry::Kind::link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return DirectoryEntry::Kind::directory;
  return DirectoryEntry::Kind::regular;
}

}  // namespace

bool FileInfo::regular() const { return (mode & kTypeMask) == kTypeRegular; }
bool FileInfo::directory() const { return (mode & kTypeMask) == kTypeDirectory; }
bool FileInfo::symbolicLink() const { return (mode & kTypeMask) == kTypeLink; }

namespace win32 {

std::wstring descriptorPath(int fd) {
  if (fd == kWorkingDirectory) return systemPath(".");
  std::shared_ptr<Descriptor> d = table().find(fd);
  return d != nullptr ? d->path : std::wstring();
}

void* descriptorHandle(int fd) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  return d != nullptr ? d->handle : INVALID_HANDLE_VALUE;
}

}  // namespace win32

int WindowsEnv::openAt(int dirFd, const char* name, unsigned flags, unsigned /*mode*/) {
  bool folderOnly = false;
  std::wstring path = pathAt(dirFd, name, &folderOnly);
  if (path.empty()) return -1;
  const bool pathOnly = (flags & kPathOnly) != 0;
  const bool writing = !pathOnly && (flags & (kWriteOnly | kReadWrite)) != 0;
  const bool noFollow = (flags & kNoFollow) != 0;
  const bool wantFolder = (flags & kDirectory) != 0 || folderOnly;

  DWORD access = FILE_READ_ATTRIBUTES;
  if (!pathOnly) {
    if ((flags & kWriteOnly) != 0) {
      access |= GENERIC_WRITE;
    } else if ((flags & kReadWrite) != 0) {
      access |= GENERIC_READ | GENERIC_WRITE;
    } else {
      access |= GENERIC_READ;
    }
  }
  DWORD disposition = OPEN_EXISTING;
  if (!pathOnly && (flags & kCreate) != 0) {
    disposition = (flags & kExclusive) != 0 ? CREATE_NEW : OPEN_ALWAYS;
    // A file made here may be asked to go away at its close (removeAtClose).
    access |= DELETE;
  }
  const DWORD share = wantFolder ? kShareFolder : kShareFile;
  // A plain name in a folder held open is on the folder's volume, unless it
  // turns out to be a reparse point; opened through one (a link followed),
  // it may be anywhere. "." is the folder itself.
  std::uint64_t volume = 0;
  bool volumeKnown = false;
  if (dirFd != kWorkingDirectory && plainName(name) && (noFollow || std::strcmp(name, ".") == 0)) {
    const std::shared_ptr<Descriptor> folder = table().find(dirFd);
    if (folder != nullptr && folder->volumeKnown.load()) {
      volume = folder->volume.load();
      volumeKnown = true;
    }
  }
  const DWORD following = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
  const DWORD how = following | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);

  HANDLE handle = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, how, nullptr);
  if (handle != INVALID_HANDLE_VALUE && (flags & kRemovedAtClose) != 0 && disposition != OPEN_EXISTING) {
    // At once, so that a process ended here leaves as little as can be.
    FILE_DISPOSITION_INFO removed{};
    removed.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &removed, sizeof removed))
      return closeAndFail(handle, win32::errnoFromWindows(::GetLastError()));
  }
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && writing) {
      // Asking to write a folder is refused as access denied.
      const DWORD attributes = ::GetFileAttributesW(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        errno = EISDIR;
        return -1;
      }
    }
    return failAt(path, error);
  }

  auto d = std::make_shared<Descriptor>();
  if (disposition == CREATE_NEW) {
    // Made just now by this open: a regular file, no folder or link.
    d->handle = handle;
    d->path = std::move(path);
    d->made = true;
    d->volume = volume;
    d->volumeKnown = volumeKnown;
    return table().add(std::move(d));
  }
  DWORD attributes = 0, tag = 0;
  // On a known volume one question tells the kind and all fileInfo() will
  // ask next; elsewhere the kind alone is asked.
  const bool described = volumeKnown && win32::fillInfoOnVolume(handle, true, volume, d->atOpen);
  if (described) {
    attributes = d->atOpen.attributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !attributesOf(handle, attributes, tag))
      return closeAndFail(handle, win32::errnoFromWindows(::GetLastError()));
  } else if (!attributesOf(handle, attributes, tag)) {
    return closeAndFail(handle, win32::errnoFromWindows(::GetLastError()));
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) volumeKnown = false;
  if (noFollow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !pathOnly) {
    if (isLinkTag(tag)) return closeAndFail(handle, ELOOP);
    // A file whose content the system keeps elsewhere is opened for that
    // content; it must still be the file the name held a moment ago.
    HANDLE content = ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, following, nullptr);
    if (content == INVALID_HANDLE_VALUE) return closeAndFail(handle, win32::errnoFromWindows(::GetLastError()));
    const bool same = sameFile(handle, content);
    ::CloseHandle(handle);
    handle = content;
    if (!same) return closeAndFail(handle, ELOOP);
    if (!attributesOf(handle, attributes, tag)) return closeAndFail(handle, win32::errnoFromWindows(::GetLastError()));
  }
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (wantFolder && !folder) return closeAndFail(handle, ENOTDIR);
  if (folder && writing) return closeAndFail(handle, EISDIR);
  if (folder && !wantFolder && !pathOnly) {
    // Opened as a file, held as a folder: nobody may remove it meanwhile.
    HANDLE held = ::ReOpenFile(handle, access, kShareFolder, how & ~FILE_ATTRIBUTE_NORMAL);
    if (held != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
      handle = held;
    }
  }

  // A folder learns its volume at once, for the names opened in it.
  bool knownNow = described && volumeKnown;
  if (folder && !volumeKnown && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
      win32::fillInfo(handle, true, d->atOpen)) {
    volume = d->atOpen.device;
    volumeKnown = knownNow = true;
  }
  d->handle = handle;
  d->path = std::move(path);
  d->directory = folder;
  d->volume = volume;
  d->volumeKnown = volumeKnown;
  // Given once, for a handle that is still the one it was taken on.
  d->atOpenGiven = !knownNow;
  return table().add(std::move(d));
}

int WindowsEnv::openUnnamed(int /*dirFd*/, unsigned /*mode*/) {
  errno = EOPNOTSUPP;
  return -1;
}

int WindowsEnv::close(int fd) {
  std::shared_ptr<Descriptor> d = table().remove(fd);
  if (d == nullptr) return -1;
  if (!::CloseHandle(d->handle)) return failFromLastError();
  return 0;
}

int WindowsEnv::fileInfo(int fd, FileInfo& out) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  if (d == nullptr) return -1;
  return describe(*d, out) ? 0 : -1;
}

std::int64_t WindowsEnv::processorTime() {
  FILETIME created, ended, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) return -1;
  auto ticks = [](const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  return (ticks(kernel) + ticks(user)) * 100;  // in units of 100 ns
}

bool WindowsEnv::remoteFileSystem(int dirFd) {
  // Only a file of a remote share has a remote protocol to tell.
  std::shared_ptr<Descriptor> d = dirFd == kWorkingDirectory ? nullptr : table().find(dirFd);
  if (d == nullptr) return false;
  FILE_REMOTE_PROTOCOL_INFO info{};
  return ::GetFileInformationByHandleEx(d->handle, FileRemoteProtocolInfo, &info, sizeof info) != 0;
}

namespace {

// The user this process runs as, once: its token's user.
const std::vector<unsigned char>& processUser() {
  static const std::vector<unsigned char> sid = [] {
    std::vector<unsigned char> out;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return out;
    DWORD size = 0;
    (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
      const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
      out.assign(static_cast<unsigned char*>(user), static_cast<unsigned char*>(user) + ::GetLengthSid(user));
    }
    ::CloseHandle(token);
    return out;
  }();
  return sid;
}

}  // namespace

int WindowsEnv::fileOwner(int fd, std::uint32_t& user) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  if (d == nullptr) return -1;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD rc = ::GetSecurityInfo(d->handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                     nullptr, &descriptor);
  if (rc != ERROR_SUCCESS) {
    errno = win32::errnoFromWindows(rc);
    return -1;
  }
  const std::vector<unsigned char>& me = processUser();
  if (owner != nullptr && ::IsValidSid(owner) &&
      (::IsWellKnownSid(owner, WinLocalSystemSid) || ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid))) {
    user = 0;
  } else if (owner != nullptr && !me.empty() && ::EqualSid(owner, const_cast<unsigned char*>(me.data()))) {
    user = effectiveUser();
  } else {
    user = 2;
  }
  ::LocalFree(descriptor);
  return 0;
}

int WindowsEnv::entryInfo(int dirFd, const char* name, FileInfo& out) {
  bool folderOnly = false;
  const std::wstring path = pathAt(dirFd, name, &folderOnly);
  if (path.empty()) return -1;
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareFile, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failAtLastError(path);
  int rc = win32::fillInfo(handle, true, out) ? 0 : -1;
  int error = errno;
  ::CloseHandle(handle);
  if (rc == 0 && folderOnly && !out.directory()) {
    rc = -1;
    error = ENOTDIR;
  }
  errno = error;
  return rc;
}

long WindowsEnv::read(int fd, void* buffer, std::size_t size) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  if (d == nullptr) return -1;
  const long n = transfer(*d, buffer, size, d->position.load(std::memory_order_relaxed), false);
  if (n > 0) d->position.fetch_add(n, std::memory_order_relaxed);
  advanceBorrowed(*d, n);
  return n;
}

long WindowsEnv::readAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  if (d == nullptr) return -1;
  return transfer(*d, buffer, size, offset, false);
}

long WindowsEnv::write(int fd, const void* data, std::size_t size) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  if (d == nullptr) return -1;
  changedThrough(*d);
  const long n = transfer(*d, const_cast<void*>(data), size, d->position.load(std::memory_order_relaxed), true);
  if (n > 0) d->position.fetch_add(n, std::memory_order_relaxed);
  advanceBorrowed(*d, n);
  return n;
}

long WindowsEnv::writeAt(int fd, const void* data, std::size_t size, std::int64_t offset) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  if (d == nullptr) return -1;
  changedThrough(*d);
  return transfer(*d, const_cast<void*>(data), size, offset, true);
}

int WindowsEnv::truncate(int fd, std::int64_t size) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  if (d == nullptr) return -1;
  if (size < 0) {
    errno = EINVAL;
    return -1;
  }
  if (d->directory) {
    errno = EISDIR;
    return -1;
  }
  changedThrough(*d);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  if (!::SetFileInformationByHandle(d->handle, FileEndOfFileInfo, &end, sizeof end)) return failFromLastError();
  return 0;
}

// A new file takes the security of its folder: there is no owner to copy.
int WindowsEnv::changeOwner(int fd, long /*user*/, long /*group*/) { return table().find(fd) != nullptr ? 0 : -1; }

// Only the owner's write bit has a counterpart: the read-only attribute.
int WindowsEnv::changeMode(int fd, unsigned mode) {
  return changeAttributeBits(fd, FILE_ATTRIBUTE_READONLY, (mode & 0200) != 0 ? 0 : FILE_ATTRIBUTE_READONLY);
}

int WindowsEnv::changeAttributes(int fd, std::uint32_t attributes) {
  return changeAttributeBits(fd, kSettableAttributes, attributes);
}

int WindowsEnv::linkOpenFile(int /*fd*/, int /*dirFd*/, const char* /*name*/) {
  errno = EOPNOTSUPP;
  return -1;
}

int WindowsEnv::linkAt(int fromDir, const char* from, int toDir, const char* to) {
  const std::wstring source = pathAt(fromDir, from);
  if (source.empty()) return -1;
  const std::wstring target = pathAt(toDir, to);
  if (target.empty()) return -1;
  if (!::CreateHardLinkW(target.c_str(), source.c_str(), nullptr))
    return failAtEither(source, target, ::GetLastError());
  return 0;
}

int WindowsEnv::renameAt(int fromDir, const char* from, int toDir, const char* to) {
  const std::wstring source = pathAt(fromDir, from);
  if (source.empty()) return -1;
  const std::wstring target = pathAt(toDir, to);
  if (target.empty()) return -1;
  // One rename, never ReplaceFileW: that is several steps (the old file moved
  // aside, the new one moved in), and a run killed between them leaves no
  // page at the name at all. A page so loses the security of its own that it
  // may have had, and takes its folder's.
  auto move = [&] { return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; };
  if (move()) return 0;
  DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) error = retryWithoutReadOnly(target, error, move);
  if (error == 0) return 0;
  // A name another program holds open is refused as access denied; that is
  // worth telling apart.
  if (error == ERROR_ACCESS_DENIED && heldByAnother(target)) error = ERROR_SHARING_VIOLATION;
  return failAtEither(source, target, error);
}

int WindowsEnv::unlinkAt(int dirFd, const char* name) {
  const std::wstring path = pathAt(dirFd, name);
  if (path.empty()) return -1;
  if (::DeleteFileW(path.c_str())) return 0;
  DWORD error = ::GetLastError();
  if (error != ERROR_ACCESS_DENIED) return failAt(path, error);
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    // A link to a folder is removed as a folder, the folder it leads to is
    // untouched; a folder itself is not for unlink.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || !isLinkTag(reparseTagAt(path))) {
      errno = EISDIR;
      return -1;
    }
    if (::RemoveDirectoryW(path.c_str())) return 0;
    return failFromLastError();
  }
  error = retryWithoutReadOnly(path, error, [&] { return ::DeleteFileW(path.c_str()) != 0; });
  if (error == 0) return 0;
  if (error == ERROR_ACCESS_DENIED && heldByAnother(path)) error = ERROR_SHARING_VIOLATION;
  return failAt(path, error);
}

int WindowsEnv::readLink(int fd, int dirFd, const char* name, std::string& out) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::shared_ptr<Descriptor> d;
  if (fd >= 0) {
    d = table().find(fd);
    if (d == nullptr) return -1;
    handle = d->handle;
  } else {
    const std::wstring path = pathAt(dirFd, name);
    if (path.empty()) return -1;
    handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareFile, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return failAtLastError(path);
  }
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  const BOOL ok = ::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), &got, nullptr);
  const DWORD error = ::GetLastError();
  if (d == nullptr) ::CloseHandle(handle);
  if (!ok) {
    // A file that is no reparse point, or on a file system without them, is
    // no link.
    if (error == ERROR_NOT_A_REPARSE_POINT || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_INVALID_PARAMETER) {
      errno = EINVAL;
      return -1;
    }
    return failWith(error);
  }
  return linkText(buffer.data(), got, out) ? 0 : -1;
}

namespace {

// The search by name of the folder `path` (a systemPath()).
Listing* searchListing(std::unique_ptr<Listing> listing, std::wstring pattern) {
  if (pattern.back() != L'\\') pattern.push_back(L'\\');
  pattern.push_back(L'*');
  listing->folder = nullptr;
  listing->find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &listing->data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
  if (listing->find == INVALID_HANDLE_VALUE) {
    // A folder without a single entry, not even "." (a drive's root can be one).
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
      failFromLastError();
      return nullptr;
    }
  } else {
    listing->pending = true;
  }
  return listing.release();
}

}  // namespace

void* WindowsEnv::openListing(int dirFd) {
  auto listing = std::make_unique<Listing>();
  std::wstring path;
  if (dirFd == kWorkingDirectory) {
    path = win32::systemPath(".");
    if (path.empty()) return nullptr;
    listing->own = win32::openPath(path, FILE_LIST_DIRECTORY | SYNCHRONIZE);
    if (listing->own == INVALID_HANDLE_VALUE) return nullptr;
    listing->folder = std::make_shared<Descriptor>();
  } else {
    listing->folder = table().find(dirFd);
    if (listing->folder == nullptr) return nullptr;
    if (!listing->folder->directory) {
      errno = ENOTDIR;
      return nullptr;
    }
    path = listing->folder->path;
  }
  listing->buffer.resize(kListingBuffer);
  if (readEntries(*listing) >= 0) return listing.release();
  // Where the file system gives no such entries (or this handle may not read
  // them), the search tells what it can, its own failure included.
  if (listing->own != INVALID_HANDLE_VALUE) ::CloseHandle(listing->own);
  listing->own = INVALID_HANDLE_VALUE;
  return searchListing(std::move(listing), std::move(path));
}

int WindowsEnv::nextEntry(void* listing, DirectoryEntry& out) {
  auto* l = static_cast<Listing*>(listing);
  if (l->folder != nullptr) {
    if (l->ended) return 0;
    if (l->next == SIZE_MAX) {
      const int read = readEntries(*l);
      if (read <= 0) return read;
    }
    FILE_ID_BOTH_DIR_INFO entry{};
    constexpr std::size_t kHead = offsetof(FILE_ID_BOTH_DIR_INFO, FileName);
    const unsigned char* at = l->buffer.data() + l->next;
    if (l->next + kHead > l->buffer.size()) return failWith(ERROR_INVALID_DATA);
    std::memcpy(&entry, at, kHead);
    // An entry that runs past what was read is a broken answer, not a name.
    if (l->next + kHead + entry.FileNameLength > l->buffer.size()) return failWith(ERROR_INVALID_DATA);
    std::wstring name(entry.FileNameLength / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), at + kHead, name.size() * sizeof(wchar_t));
    l->next = entry.NextEntryOffset == 0 ? SIZE_MAX : l->next + entry.NextEntryOffset;
    out.name = win32::narrow(name);
    // A reparse point's entry holds its tag where others hold the size of
    // their extended attributes.
    out.kind = kindOf(entry.FileAttributes, entry.EaSize);
    out.inode = static_cast<std::uint64_t>(entry.FileId.QuadPart);
    return 1;
  }
  if (l->find == INVALID_HANDLE_VALUE) return 0;
  if (!l->pending) {
    if (!::FindNextFileW(l->find, &l->data)) {
      if (::GetLastError() == ERROR_NO_MORE_FILES) return 0;
      return failFromLastError();
    }
  }
  l->pending = false;
  out.name = win32::narrow(l->data.cFileName);
  out.kind = kindOf(l->data.dwFileAttributes, l->data.dwReserved0);
  out.inode = 0;
  return 1;
}

void WindowsEnv::closeListing(void* listing) {
  auto* l = static_cast<Listing*>(listing);
  if (l->find != INVALID_HANDLE_VALUE) ::FindClose(l->find);
  if (l->own != INVALID_HANDLE_VALUE) ::CloseHandle(l->own);
  delete l;
}

namespace {

// The byte a lock stands on: far past the end of any file, so that the lock,
// which Windows enforces on reads and writes of its range, stops none.
constexpr DWORD kLockOffsetHigh = 0x40000000;

}  // namespace

int WindowsEnv::lockFile(int fd, bool wait) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  if (d == nullptr) return -1;
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  const DWORD how = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (::LockFileEx(d->handle, how, 0, 1, 0, &at)) return 0;
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    errno = EWOULDBLOCK;
    return -1;
  }
  return failWith(error);
}

int WindowsEnv::duplicate(int fd) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  if (d == nullptr) return -1;
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!::DuplicateHandle(::GetCurrentProcess(), d->handle, ::GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return failFromLastError();
  auto twin = std::make_shared<Descriptor>();
  twin->handle = copy;
  twin->path = d->path;
  twin->directory = d->directory;
  twin->position = d->position.load();
  return table().add(std::move(twin));
}

// Files here carry no mark of the program's own: a leftover cannot be proved
// one, so none is ever removed as one.
int WindowsEnv::setMark(int fd, const std::string& /*value*/) {
  if (table().find(fd) == nullptr) return -1;
  errno = EOPNOTSUPP;
  return -1;
}

int WindowsEnv::readMark(int fd, std::string& /*out*/) { return setMark(fd, {}); }

int WindowsEnv::removeMark(int fd) { return setMark(fd, {}); }

int WindowsEnv::removeAtClose(int fd, bool remove) {
  std::shared_ptr<Descriptor> d = table().find(fd);
  if (d == nullptr) return -1;
  changedThrough(*d);
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = remove ? TRUE : FALSE;
  if (!::SetFileInformationByHandle(d->handle, FileDispositionInfo, &info, sizeof info)) return failFromLastError();
  return 0;
}

int WindowsEnv::mayWrite(int dirFd, const char* name) {
  const std::wstring path = pathAt(dirFd, name);
  if (path.empty()) return -1;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failAtLastError(path);
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

}  // namespace mg::platform
