// FileStatus: the status of the file last examined by `readFileStatus`, in
// fields of fixed width.
//
// Contract:
// - One record per thread, `fileStatus` (thread_local), zeroed when the thread
//   starts and overwritten by every successful `readFileStatus` on the thread; a
//   failed one leaves it as it was. A program with one thread has one record,
//   from start-up to the end of the process.
// - Each field keeps the low bits of the system's value that fit its width,
//   so a file of 2 GiB or more has a negative `size`, an inode number above
//   65535 wraps, and user and group ids above 32767 read as negative.
// - Times are seconds since 1970-01-01 00:00:00 UTC.
#pragma once

#include <cstdint>

namespace mg {

// What the latest status call learnt of a file, in the narrow fields described above.
struct FileStatus {
  std::uint32_t device = 0;     // device number of the file system holding the file
  std::uint16_t inode = 0;      // file serial number
  std::uint16_t mode = 0;       // file type and permission bits
  std::int16_t links = 0;       // hard links to the file
  std::int16_t user = 0;        // owner's user id
  std::int16_t group = 0;       // owner's group id
  std::uint32_t rdev = 0;       // device number of a device file
  std::int32_t size = 0;        // bytes
  std::int64_t accessTime = 0;  // the last read
  std::int64_t modifyTime = 0;  // the last change of the contents
  std::int64_t changeTime = 0;  // the last change of the file's status
};

// The calling thread's own record (see the thread policy in runtime.hpp).
extern thread_local FileStatus fileStatus;

}  // namespace mg
