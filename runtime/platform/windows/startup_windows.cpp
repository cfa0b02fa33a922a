// Windows hands a program its command line as one text, and its shells expand
// no wildcards: both are done here, by the portable rules of command_line.hpp.
#include "runtime/platform/startup.hpp"

#include <windows.h>
// After windows.h, which the others rely on.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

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

std::terminate_handler previousTerminate = nullptr;

void showAll() {
  if (win32::consoleSinkTakes(stdout)) (void)std::fflush(stdout);
  if (win32::consoleSinkTakes(stderr)) (void)std::fflush(stderr);
}

[[noreturn]] void showAllAndTerminate() {
  win32::drainConsoleSink();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

void drainAtExit() { win32::drainConsoleSink(); }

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
  // Standard output and error that are a console go through the console
  // sink (console_windows.cpp), which the end of the program drains.
  if (win32::startConsoleSink()) {
    (void)std::atexit(drainAtExit);
    previousTerminate = std::set_terminate(showAllAndTerminate);
  }
}

void showLines(std::FILE* stream) {
  // Lines of standard error come after those of standard output written
  // before them, as they would unbuffered.
  if (stream == stderr) (void)std::fflush(stdout);
  showAll();
}

}  // namespace mg::platform
