// The Windows side of the Env's identity calls (file_identity.hpp): a file's identity is its volume's
// serial number and its index on that volume, which the system keeps for as
// long as the file exists, whatever names lead to it.
#include "runtime/platform/windows/windows_env.hpp"

#include <windows.h>

#include <cerrno>
#include <string>

#include "runtime/platform/windows/win32.hpp"

namespace mg::platform {

namespace {

using win32::Handle;
using win32::openPath;

// The failure of a call on `wide`, the system form of `path`, with errno as
// POSIX would set it: a path that runs through a file is ENOTDIR there.
Status pathFailure(const char* action, const char* path, const std::wstring& wide) {
  if (errno == ENOENT) errno = win32::missingOnTheWay(wide);
  return Status::systemError(errno, action, path);
}

}  // namespace

Status WindowsEnv::readFileIdentity(const char* path, FileIdentity& out, bool followLinks) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return Status::systemError(errno, "cannot examine", path);
  const Handle file(openPath(wide, FILE_READ_ATTRIBUTES, followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file.valid()) return pathFailure("cannot examine", path, wide);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info)) {
    win32::failFromLastError();
    return Status::systemError(errno, "cannot examine", path);
  }
  // Opened on the link itself, a reparse point that stands for another name
  // is a link.
  const bool link = !followLinks && win32::isLinkHandle(file.get(), info.dwFileAttributes);
  out.device = info.dwVolumeSerialNumber;
  out.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  out.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  out.link = link;
  out.directory = !link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return {};
}

Status WindowsEnv::checkDirectoryAccess(const char* path) {
  const std::wstring wide = win32::systemPath(path);
  if (wide.empty()) return Status::systemError(errno, "cannot enter directory", path);
  {
    const Handle enter(openPath(wide, FILE_TRAVERSE | SYNCHRONIZE));
    if (!enter.valid()) return pathFailure("cannot enter directory", path, wide);
  }
  const Handle list(openPath(wide, FILE_LIST_DIRECTORY | SYNCHRONIZE));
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
