// The optional settings file: markers and the target extension list.
#pragma once

#include "runtime/values/text.hpp"

namespace mgraft {

// Reads the settings file `name` (its extension forced to "ini") from the
// working directory, if there is one, and applies its "start", "end",
// "extensions" and "extension" lines to the globals; lines apply in file
// order, so a key given twice keeps its last value. "exclude" adds patterns
// to those of the command line. The keys of options, "recursive" (-r),
// "match-eol", "indent", "changed-only", "exclude-vcs" (yes or no) and "jobs"
// (a whole number from 1), give what the command line does not: "yes" sets
// the option, "no" leaves it as the command line gave it, and --jobs on the
// command line wins over "jobs". A value they do not take is reported,
// "<path> line <n> ignored (<key> takes yes or no)" or "(jobs takes a whole
// number from 1)", and changes nothing. Other keys and lines without "=" are
// ignored; with --strict each is reported, "<path> line <n> ignored (unknown
// key '<key>')" or "(not a key = value line)". Every such line is a problem
// (it fails --check and --strict). A leading UTF-8 byte-order mark is skipped. A file that yields no lines (empty,
// a directory, unreadable) prints "<path> file not loaded", and one that is not
// a regular file (a FIFO, a device) prints "<path> is not a regular file,
// ignored"; either way nothing changes. A symbolic link is followed.
void loadSettings(const mg::Text& name);

}  // namespace mgraft
