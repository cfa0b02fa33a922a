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
// Two jobs never work on one file at once: a job for a file (by device and
// inode, as the walk found it) that an earlier job still has waits until that
// job is done, then opens its page again, as a run of one page at a time
// would find it. So even the pages reached by several names end exactly as
// they do one at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
  // Measured on a site of 10,000 pages on 15 processors: beyond about eight
  // workers the pages' folders and the process's descriptor table are
  // fought over more than the workers gain.
  static constexpr int kMaxWorkers = 8;

  // Starts `workers` threads (fewer when the system refuses more; with none
  // the jobs run in the calling thread). From here on the calling thread's
  // report() lines are sequenced with the jobs' lines.
  explicit PagePool(int workers);
  // finish(), then stops the threads.
  ~PagePool();
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  // The file a job works on: device and inode.
  using FileKey = std::pair<std::uint64_t, std::uint64_t>;

  // Runs `job` on a worker; it gives true when its page counts. Its lines
  // come after everything reported before this call. `job` is told whether it
  // waited for an earlier job on the same file (it then opens the page again).
  void submit(std::function<bool(bool waited)> job, FileKey file);

  // Prints the calling thread's lines so far when nothing before them is
  // still waiting, so that they are not held back until the next job.
  void flushWalk();

  // Waits for every job and prints every line; the calling thread's lines are
  // printed at once again from here on.
  void finish();

 private:
  struct Slot {
    Capture capture;
    std::function<bool(bool)> job;  // empty for the walk's own lines
    bool done = false;
    bool counted = false;
    bool isJob = false;
    bool waited = false;
    FileKey file{};
    Slot* next = nullptr;  // the job for the same file given after this one
  };

  void work();
  void complete(Slot* slot);
  void printReady();  // REQUIRES: mutex_ held
  void openWalkSlot();

  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable roomMade_;
  std::deque<std::unique_ptr<Slot>> slots_;  // in output order
  std::deque<Slot*> queue_;                  // jobs not yet started
  std::map<FileKey, Slot*> lastOnFile_;      // the last job given for a file, while it is not done
  Slot* walkSlot_ = nullptr;                 // the walk's lines since the last job
  std::size_t running_ = 0;                  // jobs given and not yet done
  std::size_t unprinted_ = 0;                // jobs given whose lines are not printed yet
  int idle_ = 0;                             // workers waiting for a job
  std::size_t limit_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mgraft
