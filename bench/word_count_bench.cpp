// Counting the words of a generated text with an Array as the map (`counts.slot(w) += 1`),
// against std::unordered_map<std::string, int> (`++counts[w]`), measured side by side in
// one run.
//
// The text has exactly 58,500 distinct words (3 to 10 lower-case letters) and about 6 MB:
// every word once, the rest drawn by a Zipf law, shuffled. It is cut into words once,
// before any timing; each counter then sees the same words in the same order. The rounds
// alternate Array and map; the figures are the medians over the rounds, and the ratio is
// the median of the per-round ratios. Both counters must agree on every count.
//
// Usage: word_count_bench [megabytes] [rounds]   (defaults 6 and 7)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/arrays/array.hpp"

namespace {

constexpr size_t kDistinct = 58500;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::vector<std::string> vocabulary(std::mt19937_64& random) {
  std::uniform_int_distribution<int> length(3, 10);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::unordered_set<std::string> seen;
  std::vector<std::string> words;
  while (words.size() < kDistinct) {
    std::string w(static_cast<size_t>(length(random)), ' ');
    for (char& c : w) c = static_cast<char>(letter(random));
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

// The words of a text of about `bytes` bytes (a blank after each word).
std::vector<std::string> words(size_t bytes, size_t& textBytes) {
  std::mt19937_64 random(25);
  std::vector<std::string> vocab = vocabulary(random);
  std::vector<double> cumulative(vocab.size());
  double total = 0;
  for (size_t r = 0; r < vocab.size(); ++r) cumulative[r] = total += 1.0 / static_cast<double>(r + 1);
  std::uniform_real_distribution<double> draw(0.0, total);
  std::vector<std::string> out(vocab.begin(), vocab.end());
  textBytes = 0;
  for (const std::string& w : out) textBytes += w.size() + 1;
  while (textBytes < bytes) {
    size_t r =
        static_cast<size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), draw(random)) - cumulative.begin());
    if (r >= vocab.size()) r = vocab.size() - 1;
    out.push_back(vocab[r]);
    textBytes += vocab[r].size() + 1;
  }
  std::shuffle(out.begin(), out.end(), random);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  double megabytes = argc > 1 ? std::atof(argv[1]) : 6.0;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  if (megabytes <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: word_count_bench [megabytes] [rounds]\n");
    return 2;
  }
  size_t textBytes = 0;
  std::vector<std::string> text = words(static_cast<size_t>(megabytes * 1e6), textBytes);

  std::vector<double> arrayTimes, mapTimes, ratios;
  mg::Array arrayCounts;
  std::unordered_map<std::string, int> mapCounts;
  for (int round = 0; round < rounds; ++round) {
    double t0 = now();
    mg::Array counts;
    for (const std::string& w : text) counts.slot(w.c_str()) += 1;
    double t1 = now();
    std::unordered_map<std::string, int> baseline;
    for (const std::string& w : text) ++baseline[w];
    double t2 = now();
    arrayTimes.push_back(t1 - t0);
    mapTimes.push_back(t2 - t1);
    ratios.push_back((t1 - t0) / (t2 - t1));
    if (round == rounds - 1) {
      arrayCounts = std::move(counts);
      mapCounts = std::move(baseline);
    }
  }

  // Both counters must have counted the same.
  if (arrayCounts.size() != static_cast<int32_t>(mapCounts.size()) || mapCounts.size() != kDistinct) {
    std::fprintf(stderr, "distinct words differ: Array %d, map %zu\n", arrayCounts.size(), mapCounts.size());
    return 1;
  }
  for (const auto& [word, count] : mapCounts) {
    if (arrayCounts.valueOf(word.c_str()).toInt() != count) {
      std::fprintf(stderr, "the count of '%s' differs\n", word.c_str());
      return 1;
    }
  }

  std::printf("text: %.1f MB, %zu words, %zu distinct; median of %d interleaved rounds\n", textBytes / 1e6, text.size(),
              mapCounts.size(), rounds);
  std::printf("counter                                    time (s)   ns per word\n");
  double a = median(arrayTimes), m = median(mapTimes);
  std::printf("Array, counts.slot(w) += 1                  %7.3f   %8.1f\n", a, a * 1e9 / text.size());
  std::printf("std::unordered_map<std::string,int>         %7.3f   %8.1f\n", m, m * 1e9 / text.size());
  std::printf("ratio Array/map: %.2fx (target: at most 1.5x)\n", median(ratios));
  return 0;
}
