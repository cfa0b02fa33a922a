/*
 * Prints a message and exits with 1, or exits silently with 0.
 */
#include "runtime/util/process.hpp"

#include <cstdio>
#include <cstdlib>

namespace mg {

void die(const char* message) {
  std::puts(message);
  std::exit(1);
}

void die(const Text& message) { die(message.chars()); }

void quit() { std::exit(0); }

}  // namespace mg
