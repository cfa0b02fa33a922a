// Pages handled by a pool of worker threads, with the output of a run that
// handles them one after another.
//
// The walk gives the pool one job per page, in the order a sequential run
// would handle them, and goes on walking meanwhile. Every line a job reports,
// and every line the walk reports between two jobs, is held back until every
// line before it is known, then printed: the output is byte for byte that of
// one job at a time. The count of written pages grows in that same order.
//
// At most a bounded number of jobs wait, run or wait to be printed at once:
// the walk waits for room, so a tree of any size holds only that many pages,
// lines and descriptors, and no page is written more than that many places
// ahead of the first page not yet done.
// After an interrupt, hang-up or termination the jobs not yet started are
// dropped (they report nothing); the pages in hand are finished.
//
// Two jobs never work on one file at once (see FileClaim): the second waits
// for the first and then opens the page again, as a sequential run would find
// it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "tool/report.hpp"

namespace mgraft {

// The number of worker threads a run uses: `requested` when it is positive,
// else as many as the process may use processors, at most kMaxWorkers.
int workerCount(int requested);

class PagePool {
 public:
  static constexpr int kMaxWorkers = 16;

  // Starts `workers` threads (fewer when the system refuses more; with none
  // the jobs run in the calling thread). From here on the calling thread's
  // report() lines are sequenced with the jobs' lines.
  explicit PagePool(int workers);
  // finish(), then stops the threads.
  ~PagePool();
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  // Runs `job` on a worker; it gives true when its page counts. Its lines
  // come after everything reported before this call.
  void submit(std::function<bool()> job);

  // Waits for every job and prints every line; the calling thread's lines are
  // printed at once again from here on.
  void finish();

 private:
  struct Slot {
    Capture capture;
    std::function<bool()> job;  // empty for the walk's own lines
    bool done = false;
    bool counted = false;
    bool isJob = false;
  };

  void work();
  void complete(Slot* slot);
  void printReady();  // REQUIRES: mutex_ held
  void openWalkSlot();

  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable roomMade_;
  std::deque<std::unique_ptr<Slot>> slots_;  // in output order
  std::deque<Slot*> queue_;                   // jobs not yet started
  Slot* walkSlot_ = nullptr;                  // the walk's lines since the last job
  std::size_t running_ = 0;                   // jobs given and not yet done
  std::size_t unprinted_ = 0;                 // jobs given whose lines are not printed yet
  std::size_t limit_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Keeps other jobs off one file (by device and inode) while a job works on
// it. A job that finds the file claimed waits until it is free and is told
// so, since what it read may be out of date.
class FileClaim {
 public:
  FileClaim() = default;
  ~FileClaim() { release(); }
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;

  // Claims the file; true when it had to wait for another job first. Without
  // a pool (one job at a time) it never waits.
  bool claim(std::uint64_t device, std::uint64_t inode);
  void release();

 private:
  std::pair<std::uint64_t, std::uint64_t> key_{};
  bool held_ = false;
};

}  // namespace mgraft
