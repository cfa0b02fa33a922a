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

// Room for the longest line of a run, so that none is cut in two.
constexpr std::size_t kConsoleBuffer = 64 * 1024;

bool isConsole(std::FILE* stream) {
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  DWORD mode = 0;
  return handle != -1 && handle != -2 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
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
  // The C runtime leaves a console stream unbuffered: every byte would be a
  // write of its own, and a character of several bytes would reach the
  // console in pieces that it shows as several wrong ones. Buffered, each
  // line goes out whole.
  for (std::FILE* stream : {stdout, stderr}) {
    if (isConsole(stream)) (void)std::setvbuf(stream, nullptr, _IOLBF, kConsoleBuffer);
  }
}

}  // namespace mg::platform
