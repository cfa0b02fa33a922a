// Helpers shared by the fuzz targets that work on real files.
#pragma once

#include <string>
#include <vector>

namespace fuzzsupport {

// Makes a fresh directory under TMPDIR (or /tmp), changes the working directory into it
// and returns its path. Called once per process; the directory goes when the process exits normally,
// and the process ends when no directory can be made.
std::string enterScratchDirectory();

// Writes the bytes to the file, truncating it; ends the process when it cannot.
void writeWholeFile(const std::string& path, const std::string& bytes);

// The whole file's bytes; the empty string for a missing file.
std::string readWholeFile(const std::string& path);

// Sends standard output to /dev/null: the code under test prints per input.
void silenceStandardOutput();

// The pieces a line file is read in: each ends after a line feed or after 65535 bytes,
// whichever comes first. The bytes are returned whole, NUL bytes included.
std::vector<std::string> linePieces(const std::string& bytes);

// Names in a directory, "." and ".." left out, sorted.
std::vector<std::string> namesIn(const std::string& dir);

// The text a piece becomes: a NUL byte ends it.
std::string cutAtNul(const std::string& piece);

}  // namespace fuzzsupport
