// mgraft's shared state: the globals that the driver, the settings reader, the
// marker search, the target walk and the prepend mode read and change.
//
// They are defined in globals.cpp in the order listed here, which is the order in
// which they are set up before the entry point runs, and live until the
// process ends. Only the driver changes `sourcePath`, `prependMode`,
// `recursive` and `verbose`; the settings reader changes the two markers and
// `extensions`; the modes add to `updatedCount`.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/arrays/array.hpp"
#include "runtime/values/text.hpp"
#include "tool/options.hpp"

namespace mgraft {

// File-name extensions (without the dot) that make a file a target.
extern mg::Array extensions;
// A line that holds this text starts the block.
extern mg::Text startMarker;
// The first line at or after the start line that holds this text ends it.
extern mg::Text endMarker;
// The lines written into the targets: the marked block (marker mode) or the
// whole source file (prepend mode).
extern mg::Array sourceBlock;
// The source file name exactly as typed on the command line.
extern mg::Text sourcePath;
// "-i": prepend the whole source instead of replacing a marked block.
extern bool prependMode;
// "-r": the walk also descends into subdirectories.
extern bool recursive;
// Target files written during the run.
extern std::int32_t updatedCount;
// While true, the marker search reports a missing marker; the driver clears it
// once the source has been read, so targets are searched silently.
extern bool verbose;

// The long options of the command line; the settings file adds to `excludes`.
extern LongOptions options;

// Puts every global back to its start-up value, for programs that run the tool's parts
// more than once in one process (the fuzz targets).
void resetGlobals();

// Prints the usage text only.
void printUsageText(std::FILE* stream = stdout);

}  // namespace mgraft
