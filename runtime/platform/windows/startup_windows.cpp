// Windows hands a program its command line as one text, and its shells expand
// no wildcards: both are done here, by the portable rules of command_line.hpp.
#include "runtime/platform/startup.hpp"

#include <windows.h>
// After windows.h, which the others rely on.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "runtime/platform/command_line.hpp"
#include "runtime/platform/windows/win32.hpp"

namespace mg::platform {

namespace {

// The names in `folder`, hidden and system entries included; nothing when it
// cannot be listed, so that the word stays as typed.
std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring pattern = win32::systemPath(folder);
  if (pattern.empty()) return names;
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  // The basic information level leaves out the short 8.3 names, which must
  // never match a pattern on their own.
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(win32::narrow(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

}  // namespace

std::vector<std::string> programArguments(int /*argc*/, char** /*argv*/) {
  const std::vector<CommandWord> words = splitCommandLine(win32::narrow(GetCommandLineW()));
  return expandWildcards(words, listFolder);
}

void prepareConsole() {
  // Both only fail when there is no console or no such stream, and then there
  // is nothing to prepare.
  (void)SetConsoleOutputCP(CP_UTF8);
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace mg::platform
