// The Windows side's shared helpers: text and path conversion at the Win32
// calls, and the translation of Win32 errors into the error numbers the whole
// platform layer reports (errno, as on POSIX).
//
// Names are UTF-8 everywhere inside the program; every Win32 call takes
// UTF-16 (the ...W functions). Paths reach the system in their absolute
// "\\?\" form, so that paths longer than MAX_PATH work; '/' and '\' both
// separate names on the way in.
//
// Only the Windows files of the platform layer include this header.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/platform/file_info.hpp"

namespace mg::platform::win32 {

// UTF-8 to UTF-16 and back. A byte sequence that is not UTF-8 becomes U+FFFD,
// an unpaired surrogate the same on the way back: names the system gives are
// always whole UTF-16, so this happens only to a caller's broken text.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The absolute path of `path` as the Win32 calls want it: relative paths are
// made absolute against the working directory (a path "/x" against its
// drive), separators become '\', "." and ".." are resolved, and the result
// gets the "\\?\" prefix ("\\?\UNC\" for a share). Empty on failure, with
// errno set (ENOENT for an empty path).
std::wstring systemPath(std::string_view path);

// `name` inside the folder `folder`, which is a path systemPath() made; an
// absolute `name` ("C:\x", "\\server\share\x", "/x") stands for itself.
std::wstring systemPathIn(const std::wstring& folder, std::string_view name);

// A path systemPath() made, without its "\\?\" prefix, as a user reads it
// ("C:\site\index.html", "\\server\share\x").
std::wstring withoutPrefix(const std::wstring& path);

// The errno for a Win32 error code (a GetLastError() value). Unknown codes
// give EIO. A file another program holds open without sharing it
// (ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION) gives kInUseByAnother.
int errnoFromWindows(unsigned long error);

// Sets errno from GetLastError() and gives -1: the end of every failing call.
int failFromLastError();

// The errno for "another program holds the file open"; errorText() says so.
constexpr int kInUseByAnother = 139;  // ETXTBSY's number on this platform

// Seconds since 1970-01-01 00:00:00 UTC of a FILETIME given as its 64-bit
// count of 100-nanosecond ticks since 1601.
std::int64_t unixSeconds(std::uint64_t fileTimeTicks);

// The file types of FileInfo::mode, with their POSIX values (the C library
// here defines no S_IFLNK).
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeFifo = 0010000;
constexpr std::uint32_t kTypeCharacter = 0020000;
constexpr std::uint32_t kTypeDirectory = 0040000;
constexpr std::uint32_t kTypeRegular = 0100000;
constexpr std::uint32_t kTypeLink = 0120000;

// Sharing that keeps no one else from reading, writing, renaming or removing
// what is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes a handle at the end of its scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Opens what `path` (a systemPath()) names with kShareAll; folders open too
// (backup semantics), and `flags` may add FILE_FLAG_OPEN_REPARSE_POINT to
// look at a link itself. INVALID_HANDLE_VALUE with errno set on failure.
HANDLE openPath(const std::wstring& path, DWORD access, DWORD flags = 0);

// A reparse point whose tag is a name surrogate stands for another name (a
// symbolic link, a junction, ...) and counts as a link; other tags keep a
// file's content elsewhere (deduplicated or cloud files) and the file counts
// as what it holds. An unknown tag (0) counts as a link, so nothing follows
// it.
bool isLinkTag(DWORD tag);
// Whether the open file with the attributes `attributes` is a link; one whose
// tag cannot be read counts as a link.
bool isLinkHandle(HANDLE handle, DWORD attributes);

// Fills `out` for the open file `handle`: volume serial number and file index
// as device and inode, a mode made of its kind and its read-only bit, its
// attributes; a pipe or a console has its kind and nothing else. The change
// time is the last write's (the status-change time costs a call more).
// `lookAtLink`: the handle was opened on a link itself, which is then
// described as a link. False with errno set when the system tells nothing.
bool fillInfo(HANDLE handle, bool lookAtLink, FileInfo& out);
// The same for a file on the volume whose serial number `volume` is known
// already (a plain name in a folder held open, which is on that volume): the
// file system is asked once, where fillInfo asks it and its volume. Falls
// back to fillInfo where that single question is not answered.
bool fillInfoOnVolume(HANDLE handle, bool lookAtLink, std::uint64_t volume, FileInfo& out);

// The errno for a path the system did not find on the way to its last name:
// ENOTDIR when the nearest existing name above it is a file, as POSIX says,
// else ENOENT.
int missingOnTheWay(const std::wstring& path);

// The console sink (console_windows.cpp). startConsoleSink: where standard
// output or error is a console, its C runtime descriptor writes into a pipe
// from now on, which a thread of its own reads and writes to the console as
// UTF-16, the lines that come within a moment in one write; false (nothing
// changed) when neither is a console or the sink cannot be made.
// consoleSinkTakes: whether `stream` goes through it. drainConsoleSink: the
// streams are flushed and closed, and what they wrote is shown before it
// returns (the end of the program; nothing is written to them after it).
bool startConsoleSink();
bool consoleSinkTakes(std::FILE* stream);
void drainConsoleSink();
// The length of the longest start of `text` that does not end inside a
// UTF-8 character: a character cut in two by a read waits for its rest.
std::size_t wholeCharacters(std::string_view text);

// The Env's descriptor table (windows_env.cpp), for the other Windows
// files. descriptorPath: the path (systemPath() form) of the open file or
// folder `fd`, or of the working directory for kWorkingDirectory; empty with
// errno EBADF for a descriptor that is not open. descriptorHandle: its HANDLE,
// or INVALID_HANDLE_VALUE (as a void*) with errno EBADF.
// Both are safe to call from any thread.
std::wstring descriptorPath(int fd);
void* descriptorHandle(int fd);

}  // namespace mg::platform::win32
