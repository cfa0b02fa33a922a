// What the marker mode and the prepend mode share about one target file:
// choosing it, reading it whole from one descriptor, and replacing its content
// safely through that same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/arrays/array.hpp"
#include "runtime/platform/file_replacer.hpp"
#include "runtime/values/text.hpp"

namespace mgraft {

// Prints "<name> not updated (<reason>)".
void reportNotUpdated(const mg::Text& name, const char* reason);

// What readRegularFile() found.
enum class FileLines { read, cannotOpen, folder, notRegular };

// Opens `path` once, without waiting (a FIFO is seen for what it is, not
// waited on), and reads it into `lines` when that open file is a regular one
// (a FIFO could stall the run and a device feed it without end); `read` then
// tells how the reading went. A symbolic link is followed.
FileLines readRegularFile(const char* path, mg::Array& lines, mg::Array::LineRead& read);

// Reads the source file `path` into `lines`. The source must be a regular file
// (a FIFO would stall the run, a device could feed it without end): otherwise
// "<path> not loaded (not a regular file)" is printed and the process ends
// with exit status 0. So it does when the file holds a zero byte (which would
// reach every target cut short): "<path> not loaded (file holds a zero byte)".
// A source that cannot be read gives no lines.
void readSource(const mg::Text& path, mg::Array& lines);

// True for a directory entry name whose extension is in `extensions` and that
// is not the source path as typed (compared as a path, a backslash matching a
// slash). It costs no system call; the file itself is looked at when read.
bool isTargetName(const mg::Text& name);

// How readTarget() went.
enum class TargetRead {
  read,      // `lines` hold the file (none for an empty file); `out` holds it open
  notAFile,  // gone, a directory, or a link to nothing: passed over silently
  reported,  // "<name> not updated (<reason>)" was printed
};

// Opens the entry `name` of the folder `dirFd` through `out` (one open,
// without following a final link except by the owner rule, never waiting on
// a FIFO) and reads it into `lines` (one text per line, each keeping its line
// feed) from that descriptor. A file that cannot be opened or read, is not a
// regular file, is a link to a file of another owner, holds a zero byte (the
// line store ends each line at such a byte, so writing the lines back would
// lose the rest of the line), or changed size while it was read is reported
// and left alone.
// The two steps of readTarget(): the open, then the reading of the file open
// in `out`, each reporting its own problems.
TargetRead openTarget(int dirFd, const mg::Text& name, mg::platform::FileReplacer& out);
TargetRead readOpenedTarget(const mg::Text& name, mg::Array& lines, mg::platform::FileReplacer& out);

// A page's bytes in one block, kept for the next page (no byte is set
// before it is read).
class PageBytes {
 public:
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void setSize(std::size_t size) { size_ = size; }
  // Room for `capacity` bytes; the bytes held are kept.
  void reserve(std::size_t capacity);
  void release();

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// readOpenedTarget() for a page held whole in `bytes` rather than as lines;
// the same reports, and "file holds a zero byte" for any zero byte.
TargetRead readOpenedBytes(const mg::Text& name, PageBytes& bytes, mg::platform::FileReplacer& out);

// Writes the texts of `texts` in order; false when a write failed.
bool writeTexts(mg::platform::FileReplacer& out, const mg::Array& texts);

// openTarget() then readOpenedTarget(). The tool reads its pages whole
// (readOpenedBytes); this line road and writeTarget() are kept for the
// line-file fuzz target, which checks the line store and the safe write
// against the bytes of a page.
TargetRead readTarget(int dirFd, const mg::Text& name, mg::Array& lines, mg::platform::FileReplacer& out);

// Replaces the content of the file that readTarget() opened with the texts
// of `lines`. On any failure the file is left exactly as it was,
// "<name> not updated (<reason>)" is printed, and false is given.
// REQUIRES: readTarget(..., name, ..., out) gave TargetRead::read.
bool writeTarget(const mg::Text& name, mg::platform::FileReplacer& out, const mg::Array& lines);

}  // namespace mgraft
