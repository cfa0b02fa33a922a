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
//   they are.
#pragma once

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

}  // namespace mg::platform
