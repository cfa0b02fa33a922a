// The Windows side of file_identity.hpp: a file's identity is its volume's
// serial number and its index on that volume, which the system keeps for as
// long as the file exists, whatever names lead to it.
#include "runtime/platform/file_identity.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <string>

#include "runtime/platform/win32.hpp"

namespace mg::platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` (a folder too) for `access` without keeping anyone else from
// using it meanwhile; the handle is closed at the end of its scope.
class OpenPath {
 public:
  OpenPath(const std::wstring& path, DWORD access, DWORD flags = 0)
      : handle_(::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) win32::failFromLastError();
  }
  ~OpenPath() {
    if (valid()) ::CloseHandle(handle_);
  }
  OpenPath(const OpenPath&) = delete;
  OpenPath& operator=(const OpenPath&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The failure of a call on `wide`, the system form of `path`. POSIX tells a
// path that runs through a file (ENOTDIR) from one that runs through nothing
// (ENOENT), Windows says "not found" to both: the nearest part of the path
// that exists tells them apart.
Status pathFailure(const char* action, const char* path, const std::wstring& wide) {
  if (errno == ENOENT) {
    std::wstring part = wide;
    for (;;) {
      const std::size_t cut = part.find_last_of(L'\\');
      if (cut == std::wstring::npos || cut <= 4) break;  // nothing above "\\?\"
      part.resize(cut);
      const DWORD attributes = ::GetFileAttributesW(part.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) continue;
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) errno = ENOTDIR;
      break;
    }
  }
  return Status::systemError(errno, action, path);
}

}  // namespace

Status readFileIdentity(const char* path, FileIdentity& out, bool followLinks) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return Status::systemError(errno, "cannot examine", path);
  const OpenPath file(wide, FILE_READ_ATTRIBUTES, followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  if (!file.valid()) return pathFailure("cannot examine", path, wide);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) {
    win32::failFromLastError();
    return Status::systemError(errno, "cannot examine", path);
  }
  // Opened on the link itself, a reparse point that stands for another name
  // (a symbolic link, a junction) is a link; other reparse points are the
  // files they are. One whose tag cannot be read counts as a link.
  bool link = false;
  if (!followLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    link = !::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
           IsReparseTagNameSurrogate(tag.ReparseTag);
  }
  out.device = info.dwVolumeSerialNumber;
  out.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  out.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  out.link = link;
  out.directory = !link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return {};
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) { return a.device == b.device && a.inode == b.inode; }

Status checkDirectoryAccess(const char* path) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return Status::systemError(errno, "cannot enter directory", path);
  {
    const OpenPath enter(wide, FILE_TRAVERSE | SYNCHRONIZE);
    if (!enter.valid()) return pathFailure("cannot enter directory", path, wide);
  }
  const OpenPath list(wide, FILE_LIST_DIRECTORY | SYNCHRONIZE);
  if (!list.valid()) return Status::systemError(errno, "cannot list directory", path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(list.get(), &info)) {
    win32::failFromLastError();
    return Status::systemError(errno, "cannot list directory", path);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    errno = ENOTDIR;
    return Status::systemError(ENOTDIR, "cannot list directory", path);
  }
  return {};
}

}  // namespace mg::platform
