// A program that uses only Text and Dyn numbers. The layering test links it against the
// runtime library and fails when the linked program holds typed-array, file-system or tool
// code: using the values must not drag in the layers above them.
#include <cstdio>

#include "runtime/values/dyn.hpp"
#include "runtime/values/text.hpp"

int main(int argc, char** argv) {
  mg::Dyn count = argc;
  mg::Dyn half = 0.5;
  mg::Dyn sum = count + half;
  mg::Text line("sum ");
  line.append(sum.toText());
  line.append(argc > 1 ? mg::Text(argv[1]) : mg::Text("-"));
  std::puts(line.chars());
  return sum == 1.5 ? 0 : 1;
}
