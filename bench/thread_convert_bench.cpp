// Numbers turned into text on 8 threads at once, each thread with values of its own
// (`toText(Dyn(x))`, 200,000 per thread, 1.6 million in all), against the same work done
// on one thread, measured side by side in one run. Every text is checked against
// snprintf's "%g": the figure that matters is the count of wrong results, which must be 0.
//
// Usage: thread_convert_bench [per-thread] [rounds]   (defaults 200000 and 5)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/util/convert.hpp"
#include "runtime/values/dyn.hpp"

namespace {

constexpr int kThreads = 8;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The conversions of thread t; the number of texts that differ from "%g".
long convert(int t, long count) {
  long wrong = 0;
  char expected[64];
  for (long i = 0; i < count; ++i) {
    double x = t * 1e7 + static_cast<double>(i) * 0.5;
    mg::Text text = mg::toText(mg::Dyn(x));
    std::snprintf(expected, sizeof expected, "%g", x);
    if (std::strcmp(text.chars(), expected) != 0) ++wrong;
  }
  return wrong;
}

}  // namespace

int main(int argc, char** argv) {
  long perThread = argc > 1 ? std::atol(argv[1]) : 200000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (perThread <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: thread_convert_bench [per-thread] [rounds]\n");
    return 2;
  }
  std::vector<double> threaded, single;
  long wrongThreaded = 0, wrongSingle = 0;
  for (int round = 0; round < rounds; ++round) {
    std::atomic<long> wrong{0};
    double t0 = now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([t, perThread, &wrong] { wrong += convert(t, perThread); });
    for (std::thread& t : threads) t.join();
    double t1 = now();
    long alone = 0;
    for (int t = 0; t < kThreads; ++t) alone += convert(t, perThread);
    double t2 = now();
    threaded.push_back(t1 - t0);
    single.push_back(t2 - t1);
    wrongThreaded += wrong;
    wrongSingle += alone;
  }
  long total = perThread * kThreads;
  std::printf("toText(Dyn(x)): %ld conversions per round, %d interleaved rounds (medians)\n", total, rounds);
  std::printf("run                       time (s)   wrong results (all rounds)\n");
  std::printf("%d threads at once          %7.3f   %ld\n", kThreads, median(threaded), wrongThreaded);
  std::printf("one thread, the same work  %7.3f   %ld\n", median(single), wrongSingle);
  std::printf("speed-up: %.2fx (target: 0 wrong results)\n", median(single) / median(threaded));
  return wrongThreaded == 0 && wrongSingle == 0 ? 0 : 1;
}
