// The operating system as the runtime sees it: a few calls on paths, streams,
// the working directory and the clock.
//
// Contract:
// - Paths are passed to the system unchanged: nothing here expands,
//   normalises or interprets them. Relative paths use the current working
//   directory.
// - Calls the system interrupts (EINTR) are retried; nothing here ever reads
//   a buffer the system left unfilled.
// - A function that can fail gives false (or null, or -1) and, when a
//   `reason` is given, stores there a message with context:
//   "cannot remove directory 'old': Directory not empty".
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

#include "runtime/platform/stream_status.hpp"

namespace mg::platform {

// "<action> '<path>': <system message for error>".
std::string describeError(const char* action, const char* path, int error);

// ---- Paths ----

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
// `probeReadable` costs two opens for every file.
enum class PathProbe { listableDirectory, readableFile, neither };
PathProbe probePath(const char* path);

// True when the path can be opened for reading; it is closed again at once.
// Opening never waits: a FIFO, whose open would wait for a writer, counts as
// not readable. When `status` is given and the path was opened, the status of
// the open file is stored there and `*statusRead` (when given) tells whether
// the system gave it.
bool probeReadable(const char* path, StreamStatus* status = nullptr, bool* statusRead = nullptr);

// The names of every entry of the directory, in the system's order, "." and
// ".." included; false when it cannot be listed.
bool readDirectoryNames(const char* path, std::vector<std::string>& names,
                        std::string* reason = nullptr);

// ---- Working directory and directory maintenance ----

// The whole path of the working directory, however long; false (and `out`
// untouched) when the system cannot tell it, e.g. after it was removed.
bool currentDirectory(std::string& out, std::string* reason = nullptr);
bool changeDirectory(const char* path, std::string* reason = nullptr);
// New directories get every permission the umask leaves.
bool makeDirectory(const char* path, std::string* reason = nullptr);
// Removes an empty directory.
bool removeDirectory(const char* path, std::string* reason = nullptr);
// Renames a file or directory; an existing file at `to` is replaced.
bool renameEntry(const char* from, const char* to, std::string* reason = nullptr);
// Removes a file (not a directory).
bool unlinkFile(const char* path, std::string* reason = nullptr);

// ---- Streams ----

// Opens a buffered stream with the mode unchanged ("r", "wb", "a+", ...).
// Binary and text modes behave alike: no line ends are translated.
std::FILE* openStream(const char* path, const char* mode, std::string* reason = nullptr);

// The status of an open stream's file.
// REQUIRES: stream is not null.
bool streamStatus(std::FILE* stream, StreamStatus& out, std::string* reason = nullptr);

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

// ---- Time ----

// The broken-down local time of `seconds` since 1970 in the process's time
// zone, as the TZ variable names it at the moment of the call.
bool localTime(std::int64_t seconds, std::tm& out);

// The current calendar time: whole seconds since 1970-01-01 00:00:00 UTC.
std::int64_t clockSeconds();

}  // namespace mg::platform
