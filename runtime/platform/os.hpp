// The operating system as the runtime sees it: a few calls on paths, streams,
// the working directory, the process and the clock. Each is the call of the
// same name on the Env in force (env.hpp), so a test can fail any of them;
// no system header is needed to use them.
//
// Contract:
// - Paths are passed to the system unchanged: nothing here expands,
//   normalises or interprets them. Relative paths use the current working
//   directory.
// - Calls the system interrupts (EINTR) are retried; nothing here ever reads
//   a buffer the system left unfilled.
// - Errors follow the convention of the whole platform layer (status.hpp):
//   an operation that can fail gives a Status, whose message has context
//   ("cannot remove directory 'old': Directory not empty") and whose code()
//   is the errno. An operation whose product is a handle (a stream, a
//   listing) gives the handle, null on failure, and stores the Status in
//   `*status` when one is given. errno is also left as the failure set it.
//   Questions (pathAccessible, probePath...) answer without a reason.
//   The Env's descriptor calls (env.hpp) are the exception by design: they
//   mirror the system calls, -1 and errno, so the fault-injection tests can
//   stand in for them.
// - No function throws, except that memory exhaustion propagates as
//   std::bad_alloc.
// REQUIRES (all functions): every path and mode argument is a NUL-terminated
// string, not null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/platform/env.hpp"
#include "runtime/platform/file_info.hpp"
#include "runtime/platform/status.hpp"

namespace mg::platform {

// ---- Paths ----

// The character that separates the names of a path as this system writes it
// ('/', or '\\' on Windows, which takes '/' as well).
extern const char kPathSeparator;

// True when something exists at the path (a file, a directory, a device...).
// A symbolic link counts when the file it leads to exists.
bool pathAccessible(const char* path);

// True when the path is a directory that can be listed (a symbolic link to one
// included); opens it and closes it again at once.
bool canListDirectory(const char* path);

// True when the path itself is a symbolic link, whatever it leads to.
bool isSymbolicLink(const char* path);

// What one open of a path tells: a directory that can be listed, a file that can be
// read (never a FIFO, whose reading would wait for a writer), or neither. It costs one
// open, one status and one close, where asking `canListDirectory` and then
// `probeReadable` costs two opens for every file. (PathProbe is in env.hpp.)
PathProbe probePath(const char* path);

// True when the path can be opened for reading; it is closed again at once.
// Opening never waits: a FIFO, whose open would wait for a writer, counts as
// not readable. When `status` is given and the path was opened, the status of
// the open file is stored there and `*statusRead` (when given) tells whether
// the system gave it.
bool probeReadable(const char* path, StreamStatus* status = nullptr, bool* statusRead = nullptr);

// The names of every entry of the directory, in the system's order, "." and
// ".." included; a failed Status when it cannot be listed.
Status readDirectoryNames(const char* path, std::vector<std::string>& names);

// ---- Working directory and directory maintenance ----

// The whole path of the working directory, however long; a failed Status
// (and `out` untouched) when the system cannot tell it, e.g. after it was
// removed.
Status currentDirectory(std::string& out);
// The calls below give a failed Status when the system refuses them.
Status changeDirectory(const char* path);
// New directories get every permission the umask leaves.
Status makeDirectory(const char* path);
// Removes an empty directory.
Status removeDirectory(const char* path);
// Renames a file or directory; an existing file at `to` is replaced.
Status renameEntry(const char* from, const char* to);
// Removes a file (not a directory).
Status unlinkFile(const char* path);

// ---- Streams ----

// Opens a buffered stream with the mode unchanged ("r", "wb", "a+", ...).
// Binary and text modes behave alike: no line ends are translated.
std::FILE* openStream(const char* path, const char* mode, Status* status = nullptr);

// The status of an open stream's file.
// REQUIRES: stream is not null.
Status streamStatus(std::FILE* stream, StreamStatus& out);

// Reads up to `capacity` - 1 characters, stopping after the first line feed,
// which is kept, and ends them with a NUL. Gives the number of characters
// stored; 0 at end of file; -1 on a read error, and then the characters
// already taken from the stream are lost (a read error gives no partial
// line).
// REQUIRES: stream and buffer are not null; capacity >= 2.
int readStreamLine(std::FILE* stream, char* buffer, int capacity);

// Reads up to `size` bytes; gives how many were stored. Fewer means end of
// file or a read error (tell them apart with feof / ferror).
// REQUIRES: stream is not null; buffer holds size bytes.
std::size_t readStream(std::FILE* stream, char* buffer, std::size_t size);

// Writes all `size` bytes; false when the system took fewer.
// REQUIRES: stream is not null; data holds size bytes.
bool writeStream(std::FILE* stream, const char* data, std::size_t size);

// Closes a stream from openStream (fclose): 0, or EOF when the stream's last
// bytes could not be written or the close failed. The stream is gone either
// way.
// REQUIRES: stream is not null.
int closeStream(std::FILE* stream);

// Moves the stream to `offset` bytes from the start of its file (fseek with
// SEEK_SET): 0, or -1 with errno set.
// REQUIRES: stream is not null.
int seekStream(std::FILE* stream, long offset);

// ---- Memory ----

// The first place at which the `length` bytes of `needle` stand in the `size`
// bytes at `bytes`, or null; a needle of length 0 is found at `bytes`. The C
// library's search where it has one: it looks at a page's bytes far faster
// than a loop of first-character matches does.
const char* findBytes(const char* bytes, std::size_t size, const char* needle, std::size_t length);

// ---- The process ----

// How many descriptors the process may hold open at once (its soft limit); 0
// when the system sets none or cannot tell it.
std::size_t openFileLimit();

// How many processors this process may run on (its affinity where the system
// has one); at least 1.
unsigned usableProcessors();

// Whether files carry an owner that the rule for symbolic links can compare
// (a link is followed only to a file of the link's own owner). Where they do
// not (Windows, whose owners are security descriptors), links to pages are
// never followed.
extern const bool kFilesHaveOwners;

// The user whose rights the process has now (0 is root). Asked anew at each
// call: a program may give up root's rights while it runs.
std::uint32_t effectiveUser();
std::uint32_t processId();

// The file-creation mask: the permission bits a new file does not get. Read
// once and kept, since reading it means setting it.
unsigned fileCreationMask();

// 64 bits from the kernel's random source; false when it has none to give.
bool systemRandom(std::uint64_t& out);

// ---- Time ----

// The broken-down local time of `seconds` since 1970 in the process's time
// zone, as the TZ variable names it at the moment of the call.
bool localTime(std::int64_t seconds, std::tm& out);

// The current calendar time: whole seconds since 1970-01-01 00:00:00 UTC.
std::int64_t clockSeconds();

}  // namespace mg::platform
