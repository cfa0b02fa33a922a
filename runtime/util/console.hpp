// Console functions: writing one line to standard output and reading one line, a text or a
// real from standard input after a prompt.
//
// Contract:
// - The returned character strings are new `new[]` buffers that the caller owns and
//   releases with `delete[]`.
// - The prompt is written to standard output and flushed before standard input is read, so
//   it shows up even when standard output is a pipe or a file.
// - At the end of standard input nothing is read: `inputLine` and `inputText` give the empty
//   string and `inputReal` gives 0.
//
// REQUIRES (all functions): every character-string argument is NUL-terminated and not null.
#pragma once

namespace mg {

// Writes s and a line break to standard output; returns what `puts` returns (a non-negative
// number on success, EOF on failure).
int printLine(const char* s);

// Writes the prompt as it is, then reads one line from standard input into a new buffer of
// 256 characters. The line break is consumed and not stored; a line longer than 255
// characters is cut at 255 and the rest of that line is consumed as well.
char* inputLine(const char* prompt);

// Writes the prompt and one blank, then reads at most 254 characters, up to and including a
// line break, and gives a copy of exactly what was read (the line break included when one
// was read). A longer line leaves its rest for the next read.
char* inputText(const char* prompt);

// As `inputText`, then the leading decimal number of what was read (0 when there is none).
double inputReal(const char* prompt);

}  // namespace mg
