// A program of another project: it finds the installed runtime with find_package and
// includes it by the installed name alone.
#include <markgraft/runtime.hpp>

int main() {
  mg::Text text("abc");
  mg::Dyn number(2);
  mg::Array list;
  list.push(mg::Dyn(text));
  // A listing is a handle of the library's own: no platform header comes with it.
  mg::DirectoryListing* listing = mg::openDir(".");
  const bool listed = listing != nullptr && mg::readDir(listing) == ".";
  if (listing != nullptr) mg::closeDir(listing);
  return text.length() == 3 && number.toInt() == 2 && list.size() == 1 && listed ? 0 : 1;
}
