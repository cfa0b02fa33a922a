// Reads one number per line and prints their count, sum, mean, median, smallest and largest,
// and how many fall in each tenth of the range:  number_stats FILE
#include <markgraft/runtime.hpp>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: number_stats FILE\n";
    return 2;
  }
  mg::RealArray values{};  // kind number, so the values order
  for (const mg::Dyn& line : mg::readLines(argv[1])) {
    const mg::Text text = mg::Text::trim(line.toText());
    if (!text.isEmpty()) values.push(text.toReal());
  }
  if (values.isEmpty()) {
    std::cerr << "number_stats: " << argv[1] << " holds no number\n";
    return 1;
  }
  const int32_t n = values.size();
  const double low = values.min();
  const double high = values.max();
  mg::IntArray bins{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // kind int
  for (double x : values) {
    const int32_t bin = high > low ? static_cast<int32_t>((x - low) / (high - low) * 10) : 0;
    bins.slot(bin < 10 ? bin : 9) += 1;
  }
  values.sort();
  const double median = n % 2 == 1 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
  std::printf("count %d\nsum %g\nmean %g\nmedian %g\nmin %g\nmax %g\n", n, values.sum(), values.sum() / n, median, low,
              high);
  std::cout << "bins";
  for (mg::IntArray::Slot count : bins) std::cout << ' ' << count;
  std::cout << '\n';
  return 0;
}
