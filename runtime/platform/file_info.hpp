// FileInfo: what the system tells about one file, at full width.
//
// Every field keeps the system's own width; narrowing to a record of fixed
// widths is the caller's business. Times are seconds since 1970-01-01
// 00:00:00 UTC.
#pragma once

#include <cstdint>

namespace mg::platform {

struct FileInfo {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;  // file type and permission bits
  std::uint64_t links = 0;
  std::uint32_t user = 0;
  std::uint32_t group = 0;
  std::int64_t size = 0;
  std::uint64_t rdev = 0;  // device number of a device file
  std::int64_t accessTime = 0;
  std::int64_t modifyTime = 0;
  std::int64_t changeTime = 0;
  // The file's attribute bits where the system keeps them beside the mode
  // (read-only, hidden, system, archive on Windows); 0 elsewhere.
  std::uint32_t attributes = 0;

  bool regular() const;
  bool directory() const;
  bool symbolicLink() const;
  // Device and inode agree.
  bool sameFile(const FileInfo& other) const { return device == other.device && inode == other.inode; }
};

// The attribute bit that marks a file changed since its last backup
// (Windows' archive attribute).
constexpr std::uint32_t kArchiveAttribute = 0x20;

// The status of an open stream is that of its file.
using StreamStatus = FileInfo;

}  // namespace mg::platform
