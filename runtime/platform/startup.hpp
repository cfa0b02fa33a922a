// The program's start: its arguments and its console.
//
// Contract:
// - programArguments() gives the arguments the program was started with,
//   its name first, in UTF-8, with wildcard arguments expanded the same way
//   on every system: on POSIX systems the shell has split and expanded them
//   already and they are taken as they are; on Windows, where no shell
//   expands, they come from the wide command line, split and expanded by the
//   rules of command_line.hpp (folders listed by the system, hidden entries
//   included).
// - prepareConsole() makes standard output and standard error take UTF-8 and
//   pass every byte on unchanged, so "\n" stays one byte and names print as
//   they are. Where either is a console that the C library would write byte
//   by byte (Windows), what is written to it reaches the console a group of
//   lines at a time, whole characters only; showLines() ends a group, and
//   the end of the program (exit, a stop by a signal, an uncaught exception)
//   shows what is left.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mg::platform {

// The arguments, the program's name first. `argc` and `argv` are main()'s;
// on Windows they are not looked at.
// REQUIRES: argv holds argc non-null strings (POSIX).
std::vector<std::string> programArguments(int argc, char** argv);

// Call once, first thing in main(), before anything is written. Nothing to do
// on POSIX systems.
void prepareConsole();

// The end of a group of lines that belong together (those of one page),
// written to `stream` (stdout or stderr): where prepareConsole() took a
// console over, the group goes to it, lines of standard output before those
// of standard error; groups that end close together share one write to the
// console, a moment later (a console is slow to take a write). Nothing is
// done for a stream that is no console, nor on POSIX systems, whose C
// library shows a terminal's lines as they end.
void showLines(std::FILE* stream);

}  // namespace mg::platform
