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

#include <cstdint>
#include <string>
#include <string_view>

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

// The OsCalls descriptor table (os_calls_windows.cpp), for the other Windows
// files. descriptorPath: the path (systemPath() form) of the open file or
// folder `fd`, or of the working directory for kWorkingDirectory; empty with
// errno EBADF for a descriptor that is not open. descriptorHandle: its HANDLE,
// or INVALID_HANDLE_VALUE (as a void*) with errno EBADF.
// Both are safe to call from any thread.
std::wstring descriptorPath(int fd);
void* descriptorHandle(int fd);

}  // namespace mg::platform::win32
