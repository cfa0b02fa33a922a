// Pages handled by a pool of worker threads, with the output of a run that
// handles them one after another.
//
// The walk gives the pool one job per page, in the order a sequential run
// would handle them, and goes on walking meanwhile. The jobs are handed out
// in batches: the pages given one after another with no line of the walk
// between them, up to kBatchPages of them, go to one worker, which does them
// in that order. A batch is handed out when it is full, when the walk
// reports a line, when the walk calls handOut() (at the end of a folder) and
// before the walk waits for room, so no worker is woken per page and no page
// waits for a batch that will not fill. Every line a job reports, and every
// line the walk reports between two jobs, is held back until every line
// before it is known, then printed: the output is byte for byte that of one
// job at a time. The count of written pages grows in that same order.
//
// At most a bounded number of batches wait, run or wait to be printed at
// once: the walk waits for room, so a tree of any size holds only that many
// pages, lines and descriptors, and no page is written more than that many
// places ahead of the first page not yet done.
// After an interrupt, hang-up or termination the batches not yet started are
// dropped (their jobs report nothing); the batches in hand are finished, so
// the pages written are those before some page of the walk's order, but for
// the batches in hand.
//
// The run's descriptors are counted against the open-file limit
// (RLIMIT_NOFILE) as one budget: the walk's own folders (given at the start),
// what the queued jobs hold (a folder's descriptor shared by its pages, a
// page opened ahead of its job) and what each running job opens (a page, its
// temporary file, its journal, the folder of a link's target). Under a low
// limit fewer workers run, and the walk waits for jobs to finish before it
// holds more for the queue: no page fails for descriptors the run itself
// holds.
//
// Two jobs never work on one file at once: a job for a file (by device and
// inode, as the walk found it) that an earlier job still may have is done
// after that job, then opens its page again, as a run of one page at a time
// would find it: in the same batch it simply follows it, and a batch holding
// it starts only once every earlier batch with that file is done. So even the
// pages reached by several names end exactly as they do one at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/platform/file_replacer.hpp"
#include "tool/report.hpp"

namespace mgraft {

// The number of worker threads a run uses: `requested` when it is positive,
// at most PagePool::workerBound(); else as many as the process may use
// processors.
int workerCount(int requested);

// How many workers a pool that may grow runs next, from `workers` and at
// most `bound`: over the last stretch of `wallNs` nanoseconds the process
// used `processorNs` of processor time, and batches waited for a worker
// (`backlog`). While the workers and the walk keep less than half a
// processor each busy with batches waiting, they mostly wait for the file
// system: twice as many then. Otherwise, or when a time is not known
// (negative), as many as now.
int grownWorkers(int workers, int bound, std::int64_t processorNs, std::int64_t wallNs, bool backlog);

class PagePool {
 public:
  // The most workers a pool grows to on a file system whose calls wait for a
  // network or another program.
  static constexpr int kMaxWaitingWorkers = 64;

  // The most workers a pool starts, however many are asked for:
  // kMaxWaitingWorkers, or the processors the process may use when they are
  // more. Past that, threads only wait for a processor or for each other, even
  // where calls wait long, and each costs a stack.
  static int workerBound();

  // At most this many descriptors a running job opens at once: its page and
  // the folder of a link's target, a link while it is read, the temporary
  // file, and for an in-place rewrite the page again, its journal and one
  // more to put the old bytes back.
  static constexpr std::size_t kJobDescriptors = 6;
  // What a page opened ahead of its job holds: the page and the folder of a
  // link's target.
  static constexpr std::size_t kPageDescriptors = 2;
  // Kept out of the budget: the standard streams, the calling thread's
  // passing descriptors (a listing, a journal and its page, the two of a way
  // back up a tree), and a few the process may have been started with.
  static constexpr std::size_t kSpareDescriptors = 8;

  // Starts `workers` threads, at most workerBound() (fewer when the open-file limit leaves room for
  // fewer running jobs, or the system refuses more; with none the jobs run in
  // the calling thread). `ownDescriptors` is what the calling thread keeps
  // open besides (the walk's folders). From here on the calling thread's
  // report() lines are sequenced with the jobs' lines.
  // With `growTo` above `workers` the pool starts more workers while its
  // workers mostly wait (grownWorkers()), up to `growTo` and the open-file
  // limit's room.
  explicit PagePool(int workers, std::size_t ownDescriptors = 0, int growTo = 0);
  // finish(), then stops the threads.
  ~PagePool();
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  // The file a job works on: device and inode.
  using FileKey = std::pair<std::uint64_t, std::uint64_t>;

  // A count of descriptors held for queued jobs, given back when the Hold is
  // dropped (or assigned over). Whatever holds them closes them before.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept : pool_(other.pool_), count_(other.count_) { other.pool_ = nullptr; }
    Hold& operator=(Hold&& other) noexcept;
    ~Hold();

   private:
    friend class PagePool;
    Hold(PagePool* pool, std::size_t count) : pool_(pool), count_(count) {}
    PagePool* pool_ = nullptr;
    std::size_t count_ = 0;
  };

  // Waits until `count` more descriptors fit in what the queued jobs may hold,
  // then counts them until the Hold is dropped. It waits only while jobs are
  // given and not done (they give theirs back as they finish): with none it
  // grants at once, so the walk can always go on. Called by the thread that
  // submits, before it opens them.
  Hold hold(std::size_t count);

  // Runs `job` on a worker; it gives true when its page counts. Its lines
  // come after everything reported before this call. `job` is told whether it
  // may have followed an earlier job on the same file (it then opens the page
  // again).
  void submit(std::function<bool(bool waited)> job, FileKey file);

  // Hands out the batch being filled, if any (the walk calls it at the end of
  // a folder: the next pages are a batch of their own).
  void handOut();

  // Prints the calling thread's lines so far when nothing before them is
  // still waiting, so that they are not held back until the next job.
  void flushWalk();

  // Waits for every job and prints every line; the calling thread's lines are
  // printed at once again from here on.
  void finish();

  // True while the submitting thread waits in submit() or hold() for jobs to
  // finish (for tests).
  bool waitingForRoom();

  // The most pages of one batch: enough that handing one out costs little
  // against its pages, few enough that a folder's pages spread over the
  // workers.
  static constexpr std::size_t kBatchPages = 16;

  // The workers running now (for tests).
  int workers() const { return static_cast<int>(threads_.size()); }

  // The most jobs of a pool of `workers` running workers that are given and
  // not yet printed at once: no page is written further than that ahead of
  // the first page not yet done.
  static constexpr std::size_t pagesAhead(int workers) {
    return (2 * static_cast<std::size_t>(workers < 1 ? 1 : workers) + 2) * kBatchPages;
  }

 private:
  struct Job {
    std::function<bool(bool)> run;
    bool waited = false;
  };
  // The lines of the walk between two batches, or one batch of jobs.
  struct Slot {
    Capture capture;
    std::vector<Job> jobs;  // none for the walk's own lines
    std::uint64_t seq = 0;  // a batch's number, in the order given
    std::size_t counted = 0;
    std::size_t size = 0;  // its jobs, once done
    bool done = false;
    bool isBatch = false;
    std::size_t waitsFor = 0;          // earlier batches with one of its files, not yet done
    std::vector<Slot*> dependents;     // later batches waiting for this one
    std::vector<std::uint64_t> after;  // while filled: earlier batches that had one of its files
  };
  struct KeyHash {
    std::size_t operator()(const FileKey& key) const noexcept { return key.first * 0x9E3779B97F4A7C15ull ^ key.second; }
  };

  void work();
  void complete(Slot* slot);
  void printReady();  // REQUIRES: mutex_ held
  void openWalkSlot();
  void release(std::size_t count);
  void startBatch();
  void startWorkers(int count);
  void growIfWaiting();  // REQUIRES: mutex_ held
  void setLimits(int workers);
  bool handOutLocked();  // REQUIRES: mutex_ held; true when an idle worker should be woken
  // Waits on roomMade_ until `ready`, marked as waiting meanwhile.
  template <class Ready>
  void waitForRoom(std::unique_lock<std::mutex>& lock, Ready ready);
  // Waits on roomMade_ until `ready`; a pool that may grow samples its
  // workers meanwhile.
  template <class Ready>
  void waitGrowing(std::unique_lock<std::mutex>& lock, Ready ready);
  // How often a pool that may grow looks at how busy its workers are.
  static constexpr std::chrono::milliseconds kSampleEvery{20};

  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable roomMade_;
  std::deque<std::unique_ptr<Slot>> slots_;  // in output order
  std::deque<Slot*> batches_;                // the batches among them, in order
  std::deque<Slot*> queue_;                  // batches handed out and not yet started
  Slot* walkSlot_ = nullptr;                 // the walk's lines since the last job
  Slot* filling_ = nullptr;                  // the batch being filled, not yet handed out
  std::uint64_t nextSeq_ = 0;                // the number of the next batch
  std::uint64_t printedSeq_ = 0;             // every batch numbered below it is printed
  std::size_t running_ = 0;                  // jobs handed out and not yet done
  std::size_t unprinted_ = 0;                // batches given whose lines are not printed yet
  int idle_ = 0;                             // workers waiting for a batch
  std::size_t limit_ = 0;                    // batches given whose lines are not printed yet, at most
  std::size_t unprintedJobs_ = 0;            // jobs handed out whose lines are not printed yet
  std::size_t jobLimit_ = 0;                 // at most, before a new batch is begun
  std::size_t held_ = 0;                     // descriptors counted by live Holds
  std::size_t holdLimit_ = 0;                // at most (when jobs are pending)
  bool waiting_ = false;                     // the submitting thread waits for room
  bool closing_ = false;
  // The submitting thread's own: the last batch given a job for each file,
  // while it may not be printed, and those files in the order given.
  std::unordered_map<FileKey, std::uint64_t, KeyHash> lastOnFile_;
  std::deque<std::pair<std::uint64_t, FileKey>> filesGiven_;
  std::vector<std::thread> threads_;
  int growTo_ = 0;              // the most workers this pool may grow to
  std::size_t budgetLeft_ = 0;  // the open-file limit's room for jobs
  bool budgeted_ = false;       // whether there is such a limit
  std::chrono::steady_clock::time_point sampledAt_{};
  std::int64_t processorAt_ = -1;  // the process's processor time when sampled
};

// A page opened ahead of its job, with the descriptors it counts: dropped,
// the page is closed first, then its count given back.
struct HeldPage {
  PagePool::Hold hold;
  mg::platform::FileReplacer out;
};

}  // namespace mgraft
