// A program of another project: it finds the installed runtime with find_package and
// includes it by the installed name alone.
#include <markgraft/runtime.hpp>

int main() {
  mg::Text text("abc");
  mg::Dyn number(2);
  mg::Array list;
  list.push(mg::Dyn(text));
  return text.length() == 3 && number.toInt() == 2 && list.size() == 1 ? 0 : 1;
}
