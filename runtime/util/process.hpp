// Ending the process.
//
// Contract: both functions end the process through the C runtime's `exit`, so buffered
// standard output is flushed and exit handlers run; neither returns.
#pragma once

#include "../values/text.hpp"

namespace mg {

// Writes the message and a line break to standard output (as `puts` does), then ends the
// process with exit status 1.
// REQUIRES: message is NUL-terminated and not null.
[[noreturn]] void die(const char* message);
[[noreturn]] void die(const Text& message);

// Ends the process with exit status 0; prints nothing.
[[noreturn]] void quit();

}  // namespace mg
