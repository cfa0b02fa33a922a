// The console sink: standard output and error, when they are a console, reach
// it through a pipe of the program's own and a thread that writes what comes
// out of it to the console as UTF-16, many lines at a time.
//
// A console takes a write slowly (each is a trip to the process that draws
// it), and the C runtime, left to itself, writes a console byte by byte,
// which also cuts a character of several bytes into pieces that the console
// shows as several wrong ones. Through the pipe, the C runtime writes lines
// as it writes them to a file, and the thread turns whole characters into
// UTF-16 for WriteConsoleW: names in any script show as they are, whatever
// the console's code page.
#include <windows.h>
// After windows.h, which they rely on.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/platform/windows/win32.hpp"

namespace mg::platform::win32 {

namespace {

// How long the thread lets lines gather after the first of a batch, so that
// they share one write.
constexpr DWORD kGatherMs = 20;
constexpr DWORD kPipeBuffer = 64 * 1024;
// How long the end of the program waits for the console to take the rest.
constexpr DWORD kDrainMs = 10'000;

struct Sink {
  HANDLE read = INVALID_HANDLE_VALUE;
  HANDLE console = INVALID_HANDLE_VALUE;
  HANDLE thread = nullptr;
  bool output = false;  // standard output goes through it
  bool error = false;   // standard error goes through it
};

Sink sink;

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

HANDLE runtimeHandle(int fd) {
  const intptr_t handle = ::_get_osfhandle(fd);
  return handle == -1 || handle == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

// Writes the UTF-8 `text` to the console; false when it takes no more.
bool show(std::string_view text) {
  const std::wstring wide = widen(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16 * 1024));
    if (!::WriteConsoleW(sink.console, wide.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

DWORD WINAPI pump(void* /*unused*/) {
  std::string pending;  // read and not shown yet: at most the start of one character
  std::string buffer(kPipeBuffer, '\0');
  bool shown = true;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(sink.read, buffer.data(), kPipeBuffer, &got, nullptr) || got == 0) break;
    pending.append(buffer.data(), got);
    // What comes in the next moment goes in the same write.
    ::Sleep(kGatherMs);
    DWORD waiting = 0;
    while (::PeekNamedPipe(sink.read, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      if (!::ReadFile(sink.read, buffer.data(), std::min<DWORD>(waiting, kPipeBuffer), &got, nullptr) || got == 0)
        break;
      pending.append(buffer.data(), got);
    }
    const std::size_t whole = wholeCharacters(pending);
    // A console that takes no more is not written again; the pipe is still
    // read to its end, so that no writer waits on it.
    if (shown) shown = show(std::string_view(pending).substr(0, whole));
    pending.erase(0, whole);
  }
  if (shown && !pending.empty()) (void)show(pending);
  return 0;
}

}  // namespace

std::size_t wholeCharacters(std::string_view text) {
  // A lead byte within the last three whose sequence runs past the end
  // starts a character that is not whole yet.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

bool startConsoleSink() {
  const HANDLE output = runtimeHandle(_fileno(stdout));
  const HANDLE error = runtimeHandle(_fileno(stderr));
  sink.output = isConsole(output);
  sink.error = isConsole(error);
  if (!sink.output && !sink.error) return false;
  HANDLE write = INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES kept{sizeof kept, nullptr, FALSE};
  if (!::CreatePipe(&sink.read, &write, &kept, kPipeBuffer)) return sink.output = sink.error = false;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(write), _O_BINARY | _O_WRONLY);
  if (fd < 0) {
    ::CloseHandle(write);
    ::CloseHandle(sink.read);
    return sink.output = sink.error = false;
  }
  // A process has one console: when both streams are that console, both go
  // through the one pipe and keep the order in which they were flushed. The
  // console's handle is the runtime's own, which goes with its descriptor.
  if (!::DuplicateHandle(::GetCurrentProcess(), sink.output ? output : error, ::GetCurrentProcess(), &sink.console, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    ::_close(fd);
    ::CloseHandle(sink.read);
    return sink.output = sink.error = false;
  }
  sink.thread = ::CreateThread(nullptr, 0, pump, nullptr, 0, nullptr);
  if (sink.thread == nullptr) {
    ::_close(fd);
    ::CloseHandle(sink.read);
    ::CloseHandle(sink.console);
    return sink.output = sink.error = false;
  }
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  if (sink.output) (void)::_dup2(fd, _fileno(stdout));
  if (sink.error) (void)::_dup2(fd, _fileno(stderr));
  ::_close(fd);
  return true;
}

bool consoleSinkTakes(std::FILE* stream) {
  return sink.thread != nullptr && ((stream == stdout && sink.output) || (stream == stderr && sink.error));
}

void drainConsoleSink() {
  if (sink.thread == nullptr) return;
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  // The pipe ends when its last writer is closed: the thread then shows the
  // rest and ends.
  if (sink.output) (void)::_close(_fileno(stdout));
  if (sink.error) (void)::_close(_fileno(stderr));
  (void)::WaitForSingleObject(sink.thread, kDrainMs);
  ::CloseHandle(sink.thread);
  sink.thread = nullptr;
}

}  // namespace mg::platform::win32
