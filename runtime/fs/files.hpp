// File functions: opening streams, reading and writing through them, existence
// and type tests, the file status with size and time, and a date-time text.
//
// Contract:
// - A stream is a C stdio `FILE*` that belongs to whoever opened it; a null
//   stream stands for a failed open. Binary and text modes behave alike: no
//   line ends are translated, so a file read and written back keeps its bytes.
// - Paths are passed to the system unchanged; relative paths use the current
//   working directory.
// - Failures are told by the result: a null stream, the empty text, 0, false
//   or "unknow". Only `readFileStatus` (and so `fileSize` and `fileTime`)
//   prints: "Cannot open <path>" and a line end on standard error.
// - The file-type words are "dir", "file", "link" and "unknow" (six letters).
//   A symbolic link that leads to a directory is a "link", not a "dir", so
//   `isDirectory` is false for it and a recursive walk never loops through
//   one; a symbolic link that leads to a file is a "file". A path that ends in
//   a separator names what the link leads to, so "link/" is a "dir".
// - Testing whether a path can be read never waits: a FIFO, whose open would
//   wait for a writer, counts as unreadable ("unknow").
// - A null stream given to the stream functions gives their failure result.
// - Nothing here throws, except that memory exhaustion propagates as
//   std::bad_alloc.
// REQUIRES (all functions): every character-string argument is NUL-terminated
// and not null.
#pragma once

#include <cstdint>
#include <cstdio>

#include "../values/text.hpp"
#include "file_status.hpp"

namespace mg {

// Prints "Cannot open <path>" and a line end to standard error.
void reportCannotOpen(const char* path);

// Opens a stream with the mode unchanged ("r", "w", "wb", ...), then sets
// `runtimeStatus` to a boolean: true when it opened, false when not.
std::FILE* openFile(const char* path, const char* mode);
std::FILE* openFile(const Text& path, const Text& mode);
std::FILE* openFile(const Text& path, const char* mode);

// Moves to the byte offset counted from the start of the file; 0 on success,
// -1 on failure.
int32_t seekFile(std::FILE* stream, int32_t offset);

// The next line, its line feed kept at the end, at most 2047 characters: a
// longer line comes in pieces, each read going on where the last stopped.
// The empty text at end of file or on a read error. A NUL byte read ends the
// text (the rest of that piece is dropped).
Text readLine(std::FILE* stream);

// A new buffer of exactly `count` bytes (none for a count of 0 or less),
// owned by the caller who releases it with delete[], filled from the stream;
// nothing is added after the bytes. After a short read the rest of the buffer
// is zero, never unset memory.
char* readBytes(std::FILE* stream, int32_t count);

// Writes the characters before the terminator and adds nothing (no line
// feed). Gives 1 when all of them were written, 0 on failure or for an empty
// text.
int32_t writeText(std::FILE* stream, const char* s);
int32_t writeText(std::FILE* stream, const Text& text);

// True when a file or directory of that path exists.
bool fileExists(const char* path);
bool fileExists(const Text& path);

// "dir" when the path can be listed as a directory ("link" when it is a
// symbolic link to one), "file" when it can be opened for reading, "unknow"
// otherwise (missing, empty, unreadable).
Text fileType(const char* path);
Text fileType(const Text& path);

// True when `fileType` gives "dir" / "file".
bool isDirectory(const Text& path);
bool isFile(const Text& path);

// Opens the path for reading and copies the status of the open file into
// `fileStatus` (every field zero when the system gives no status); true when
// it opened. When it cannot be opened, prints "Cannot open <path>" to
// standard error, gives false and leaves `fileStatus` as it was.
bool readFileStatus(const char* path);

// `readFileStatus`, then the size field as a real (negative from 2 GiB on);
// 0 when it gave false.
double fileSize(const char* path);

// `readFileStatus`, then the low 32 bits of the modification time; 0 when it
// gave false.
int32_t fileTime(const char* path);

// The local date and time of `seconds` since 1970 as exactly 25 characters,
// "1970-01-01T00:00:00+00:00": the fields are local time, while the suffix
// stays "+00:00" whatever the time zone. A new 26-byte buffer, owned by the
// caller who releases it with delete[].
char* timeText(int32_t seconds);

}  // namespace mg
