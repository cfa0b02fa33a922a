// What the marker mode and the prepend mode share about one target file:
// choosing it, reading it whole, and replacing its content safely.
#pragma once

#include <cstdint>

#include "runtime/arrays/array.hpp"
#include "runtime/platform/replace.hpp"
#include "runtime/values/text.hpp"

namespace mgraft {

// The line list that holds the target in hand, shared by every target of the
// run (one target is handled at a time). It lives as long as the process and
// is never destroyed: each read empties it anyway, and releasing the lines of
// a big page one by one at exit would only cost time.
mg::Array& targetLines();

// True when `lines`, read from a file of `fileSize` bytes, hold every byte of
// it. The line store ends a line at a zero byte and drops the rest of that
// line, so the lengths add up to the size exactly when the file holds none.
bool holdsEveryByte(const mg::Array& lines, std::int64_t fileSize);

// Reads the source file `path` into `lines`. When the file holds a zero byte
// (which would reach every target cut short) it prints
// "<path> not loaded (file holds a zero byte)" and ends the process with
// exit status 0.
void readSource(const mg::Text& path, mg::Array& lines);

// True for a directory entry that is a file, whose extension is in
// `extensions`, and whose name is not the source path as typed (compared as a
// path, a backslash matching a slash).
bool isTarget(const mg::Text& name);

// Reads the file `name` into `lines` (one text per line, each keeping its line
// feed) and has `out` look at the file for a later writeTarget(). Gives false,
// after printing "<name> not updated (<reason>)", when the file may not be
// replaced as read: it is not a regular file, or it holds a zero byte (the
// line store ends each line at such a byte, so writing the lines back would
// lose the rest of the line).
bool readTarget(const mg::Text& name, mg::Array& lines, mg::platform::FileReplacer& out);

// Replaces the content of the file that readTarget() looked at with the texts
// of `head` (when given) followed by those of `lines`. On any failure the file
// is left exactly as it was, "<name> not updated (<reason>)" is printed, and
// false is given.
// REQUIRES: readTarget(name, ..., out) gave true.
bool writeTarget(const mg::Text& name, mg::platform::FileReplacer& out, const mg::Array* head,
                 const mg::Array& lines);

}  // namespace mgraft
