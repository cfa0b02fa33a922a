// Sorts the rows of a CSV file by one of its columns, numbers by value, other texts by their
// bytes, and prints the header and the sorted rows:  csv_sort FILE COLUMN
#include <markgraft/runtime.hpp>

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: csv_sort FILE COLUMN\n";
    return 2;
  }
  mg::Array rows;
  for (const mg::Dyn& line : mg::readLines(argv[1])) {
    // Each line keeps its line end; splitFields keeps empty fields ("a,,b").
    rows.push(mg::Dyn(mg::splitFields(mg::Text::trimRight(line.toText()).chars(), ",")));
  }
  if (rows.isEmpty()) {
    std::cerr << "csv_sort: " << argv[1] << " holds no header\n";
    return 1;
  }
  const mg::Dyn header = rows.shift();
  const int32_t column = header.arrayOrEmpty().indexOfValue(mg::Dyn(argv[2]));
  if (column < 0) {
    std::cerr << "csv_sort: no column " << argv[2] << "\n";
    return 1;
  }
  rows.sort([column](const mg::Dyn& a, const mg::Dyn& b) {
    const mg::Text x = a.arrayOrEmpty().at(column).toText();
    const mg::Text y = b.arrayOrEmpty().at(column).toText();
    if (!x.isEmpty() && !y.isEmpty() && mg::isNumericText(x.chars()) && mg::isNumericText(y.chars())) {
      return x.toReal() < y.toReal();
    }
    return mg::Text::ByteLess{}(x, y);
  });
  std::cout << mg::join(header.arrayOrEmpty(), ",") << '\n';
  for (const mg::Dyn& row : rows) std::cout << mg::join(row.arrayOrEmpty(), ",") << '\n';
  return 0;
}
