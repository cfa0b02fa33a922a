#include "runtime/util/console.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mg {
namespace {

// The line buffer of `inputLine`, terminator included.
constexpr int lineBufferSize = 256;
// The local buffer of `inputText`; `fgets` stores at most one character fewer.
constexpr int textBufferSize = 255;

// A prompt that cannot be written is lost and the read goes on: the input functions have
// no result to report it through.
void writePrompt(const char* format, const char* prompt) {
  std::printf(format, prompt);
  (void)std::fflush(stdout);
}

}  // namespace

int printLine(const char* s) { return std::puts(s); }

char* inputLine(const char* prompt) {
  writePrompt("%s", prompt);
  char* line = new char[lineBufferSize];
  int stored = 0;
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    // Characters past the buffer are read and dropped, so the next read starts on the
    // next line.
    if (stored < lineBufferSize - 1) line[stored++] = static_cast<char>(c);
  }
  line[stored] = '\0';
  return line;
}

char* inputText(const char* prompt) {
  writePrompt("%s ", prompt);
  char buffer[textBufferSize];
  buffer[0] = '\0';
  if (std::fgets(buffer, textBufferSize, stdin) == nullptr) buffer[0] = '\0';
  size_t n = std::strlen(buffer);
  char* out = new char[n + 1];
  std::memcpy(out, buffer, n + 1);
  return out;
}

double inputReal(const char* prompt) {
  char* text = inputText(prompt);
  double value = std::atof(text);
  delete[] text;
  return value;
}

}  // namespace mg
