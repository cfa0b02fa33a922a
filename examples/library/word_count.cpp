// Counts the words of every file in a folder and prints each word with its count, the most
// frequent first (words of equal count in the order they first appeared):  word_count FOLDER
#include <markgraft/runtime.hpp>

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: word_count FOLDER\n";
    return 2;
  }
  const mg::Text folder(argv[1]);
  mg::Array counts;  // word -> count: a keyed Array finds its keys through a hash index
  // A listing comes sorted by name, so the files are read in the same order on every run.
  for (const mg::Dyn& name : mg::directoryNames(folder.chars())) {
    mg::Text path(folder);
    path.append('/').append(name.toText());
    if (name.toText().firstChar() == '.' || mg::isDirectory(path)) continue;  // ".", "..", hidden
    for (const mg::Dyn& line : mg::readLines(path)) {
      for (const mg::Dyn& word : mg::split(mg::owned::lower(line.toChars()).chars(), " \t\r\n.,;:!?\"'()-")) {
        // Numbers are not words here (and a numeric key is an automatic one, which the
        // sort below would renumber).
        if (!mg::isNumericText(word.toChars())) counts.slot(word.toText()) += 1;
      }
    }
  }
  counts.sort([](const mg::Dyn& a, const mg::Dyn& b) { return a.toInt() > b.toInt(); });
  for (int32_t i = 0; i < counts.size(); ++i) std::cout << counts.at(i) << ' ' << counts.keyAt(i) << '\n';
  return 0;
}
