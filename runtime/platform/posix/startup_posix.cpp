// The shell has split the command line and expanded its wildcards already:
// the argument vector is taken as it is.
#include "runtime/platform/startup.hpp"

namespace mg::platform {

std::vector<std::string> programArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void prepareConsole() {}

void showLines(std::FILE* /*stream*/) {}

}  // namespace mg::platform
