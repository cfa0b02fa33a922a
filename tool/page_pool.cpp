#include "tool/page_pool.hpp"

#include <algorithm>
#include <system_error>

#include "runtime/platform/env.hpp"
#include "runtime/platform/os.hpp"
#include "runtime/platform/signals.hpp"
#include "runtime/platform/stop_signals.hpp"
#include "tool/mgraft.hpp"

namespace mgraft {

int workerCount(int requested) {
  if (requested > 0) return std::min(requested, PagePool::workerBound());
  return std::max(1, static_cast<int>(std::min<unsigned>(mg::platform::usableProcessors(), 4096)));
}

int grownWorkers(int workers, int bound, std::int64_t processorNs, std::int64_t wallNs, bool backlog) {
  if (!backlog || processorNs < 0 || wallNs <= 0 || workers < 1 || workers >= bound) return workers;
  // The walk's thread counts with the workers.
  if (2 * processorNs >= wallNs * (workers + 1)) return workers;
  return std::min(bound, 2 * workers);
}

int PagePool::workerBound() {
  return std::max(kMaxWaitingWorkers, static_cast<int>(std::min<unsigned>(mg::platform::usableProcessors(), 4096)));
}

PagePool::PagePool(int workers, std::size_t ownDescriptors, int growTo) {
  workers = std::min(workers, workerBound());
  growTo = std::max(std::min(growTo, kMaxWaitingWorkers), workers);
  // The budget left by the open-file limit goes to the running jobs first,
  // each with room for one page queued behind it; the rest is for the queue.
  // At least one job runs, however low the limit.
  if (const std::size_t fileLimit = mg::platform::openFileLimit(); fileLimit != 0 && workers > 0) {
    const std::size_t kept = kSpareDescriptors + ownDescriptors;
    budgetLeft_ = fileLimit > kept ? fileLimit - kept : 0;
    budgeted_ = true;
    const std::size_t queuedAtLeast = 1 + kPageDescriptors;  // one folder and one page
    std::size_t running =
        budgetLeft_ > queuedAtLeast ? (budgetLeft_ - queuedAtLeast) / (kJobDescriptors + kPageDescriptors) : 0;
    running = std::clamp<std::size_t>(running, 1, static_cast<std::size_t>(growTo));
    growTo = static_cast<int>(running);
    workers = std::min(workers, growTo);
  }
  growTo_ = growTo;
  setLimits(workers);
  startWorkers(workers);
  if (growTo_ > workers) {
    sampledAt_ = std::chrono::steady_clock::now();
    processorAt_ = mg::platform::os().processorTime();
  }
  openWalkSlot();
}

// Enough jobs in flight to keep every worker busy while the output waits for
// a slow page, few enough to bound the pages and descriptors held; and a
// bound on the batches too, since a batch may be of one page and the walk's
// lines between two batches (a deep folder's path) may be long. The queue's
// descriptors are what the running jobs leave of the budget.
void PagePool::setLimits(int workers) {
  const std::size_t n = static_cast<std::size_t>(std::max(workers, 1));
  jobLimit_ = pagesAhead(workers) - kBatchPages;  // and the batch begun below it
  limit_ = 4 * n + 8;
  holdLimit_ = !budgeted_                          ? static_cast<std::size_t>(-1)
               : budgetLeft_ > n * kJobDescriptors ? budgetLeft_ - n * kJobDescriptors
                                                   : 0;
}

void PagePool::startWorkers(int count) {
  // The workers take no signal: the walk's thread sees the stop request.
  const mg::platform::AllSignalsHeld held;
  for (int i = 0; i < count; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers, or none: the jobs then run in this thread
    }
  }
}

void PagePool::growIfWaiting() {
  if (growTo_ <= workers() || threads_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  const auto wall = std::chrono::duration_cast<std::chrono::nanoseconds>(now - sampledAt_).count();
  if (wall < std::chrono::duration_cast<std::chrono::nanoseconds>(kSampleEvery).count()) return;
  const std::int64_t processor = mg::platform::os().processorTime();
  const std::int64_t used = processor >= 0 && processorAt_ >= 0 ? processor - processorAt_ : -1;
  sampledAt_ = now;
  processorAt_ = processor;
  const int next = grownWorkers(workers(), growTo_, used, static_cast<std::int64_t>(wall), !queue_.empty());
  if (next <= workers()) return;
  startWorkers(next - workers());
  setLimits(workers());
}

PagePool::~PagePool() {
  finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  jobReady_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void PagePool::openWalkSlot() {
  auto slot = std::make_unique<Slot>();
  walkSlot_ = slot.get();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.push_back(std::move(slot));
  }
  captureInto(&walkSlot_->capture);
}

PagePool::Hold& PagePool::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    if (pool_ != nullptr) pool_->release(count_);
    pool_ = other.pool_;
    count_ = other.count_;
    other.pool_ = nullptr;
  }
  return *this;
}

PagePool::Hold::~Hold() {
  if (pool_ != nullptr) pool_->release(count_);
}

template <class Ready>
void PagePool::waitForRoom(std::unique_lock<std::mutex>& lock, Ready ready) {
  if (ready()) return;
  waiting_ = true;
  waitGrowing(lock, ready);
  waiting_ = false;
}

template <class Ready>
void PagePool::waitGrowing(std::unique_lock<std::mutex>& lock, Ready ready) {
  // A pool that may grow still looks at its workers while the walk waits.
  while (growTo_ > workers() && !threads_.empty()) {
    if (roomMade_.wait_for(lock, kSampleEvery, ready)) return;
    growIfWaiting();
  }
  roomMade_.wait(lock, ready);
}

PagePool::Hold PagePool::hold(std::size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto ready = [this, count] { return held_ + count <= holdLimit_ || running_ == 0; };
  // The batch being filled goes out first: its jobs may be what gives room.
  if (!ready() && handOutLocked()) jobReady_.notify_one();
  waitForRoom(lock, ready);
  held_ += count;
  return Hold(this, count);
}

void PagePool::release(std::size_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= count;
  }
  roomMade_.notify_all();
}

bool PagePool::waitingForRoom() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_;
}

void PagePool::submit(std::function<bool(bool)> job, FileKey file) {
  if (threads_.empty()) {
    // No worker could be started: the job runs here, in order all the same.
    captureInto(nullptr);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      walkSlot_->done = true;
      printReady();
    }
    if (job(false)) ++updatedCount;
    openWalkSlot();
    return;
  }
  // The walk's lines since the last job go between the batch before them and
  // this job's.
  if (filling_ != nullptr && !walkSlot_->capture.entries.empty()) handOut();
  if (filling_ == nullptr) startBatch();
  Slot* batch = filling_;
  Job next{std::move(job), false};
  auto [last, first] = lastOnFile_.try_emplace(file, batch->seq);
  if (!first) {
    // An earlier job had this file: this one opens it again after that one.
    next.waited = true;
    if (last->second != batch->seq) {
      if (batch->after.empty() || batch->after.back() != last->second) batch->after.push_back(last->second);
      last->second = batch->seq;
      filesGiven_.emplace_back(batch->seq, file);
    }
  } else {
    filesGiven_.emplace_back(batch->seq, file);
  }
  batch->jobs.push_back(std::move(next));
  if (batch->jobs.size() >= kBatchPages) handOut();
}

void PagePool::startBatch() {
  auto slot = std::make_unique<Slot>();
  slot->isBatch = true;
  Slot* raw = slot.get();
  const bool walkSpoke = !walkSlot_->capture.entries.empty();
  std::uint64_t printed;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    growIfWaiting();
    waitForRoom(lock, [this] { return unprinted_ == 0 || (unprinted_ < limit_ && unprintedJobs_ < jobLimit_); });
    raw->seq = nextSeq_++;
    if (walkSpoke) {
      walkSlot_->done = true;
      slots_.push_back(std::move(slot));
    } else {
      // The walk said nothing since the last job: its slot simply stays last.
      slots_.insert(slots_.end() - 1, std::move(slot));
    }
    batches_.push_back(raw);
    ++unprinted_;
    printReady();
    printed = printedSeq_;
  }
  if (walkSpoke) openWalkSlot();
  filling_ = raw;
  // The files of printed batches are done with.
  while (!filesGiven_.empty() && filesGiven_.front().first < printed) {
    auto last = lastOnFile_.find(filesGiven_.front().second);
    if (last != lastOnFile_.end() && last->second == filesGiven_.front().first) lastOnFile_.erase(last);
    filesGiven_.pop_front();
  }
}

bool PagePool::handOutLocked() {
  Slot* batch = filling_;
  if (batch == nullptr) return false;
  filling_ = nullptr;
  running_ += batch->jobs.size();
  unprintedJobs_ += batch->jobs.size();
  // Not before the earlier batches with one of its files are done; every
  // batch numbered below the first in batches_ is printed, so done.
  for (const std::uint64_t seq : batch->after) {
    if (seq < batches_.front()->seq) continue;
    Slot* earlier = batches_[static_cast<std::size_t>(seq - batches_.front()->seq)];
    if (earlier->done) continue;
    earlier->dependents.push_back(batch);
    ++batch->waitsFor;
  }
  batch->after.clear();
  if (batch->waitsFor > 0) return false;
  queue_.push_back(batch);
  return idle_ > 0;
}

void PagePool::handOut() {
  if (filling_ == nullptr) return;
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wake = handOutLocked();
  }
  if (wake) jobReady_.notify_one();
}

void PagePool::flushWalk() {
  if (walkSlot_ == nullptr || walkSlot_->capture.entries.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (slots_.empty() || slots_.front().get() != walkSlot_) return;
  replay(walkSlot_->capture);
  walkSlot_->capture.entries.clear();
}

void PagePool::finish() {
  captureInto(nullptr);
  std::unique_lock<std::mutex> lock(mutex_);
  if (handOutLocked()) jobReady_.notify_one();
  if (walkSlot_ != nullptr) walkSlot_->done = true;
  walkSlot_ = nullptr;
  printReady();
  waitGrowing(lock, [this] { return running_ == 0; });
  printReady();
}

void PagePool::work() {
  for (;;) {
    Slot* batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      jobReady_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;
      batch = queue_.front();
      queue_.pop_front();
    }
    // After a stop request the batches not yet started are dropped; one
    // begun is in hand and is finished, so the pages written are still those
    // before some point of the walk's order, but for the batches in hand.
    const bool dropped = mg::platform::stopRequested();
    captureInto(&batch->capture);
    for (Job& job : batch->jobs) {
      if (!dropped && job.run(job.waited)) ++batch->counted;
      job.run = nullptr;
    }
    captureInto(nullptr);
    complete(batch);
  }
}

void PagePool::complete(Slot* batch) {
  std::size_t woken = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch->done = true;
    running_ -= batch->jobs.size();
    batch->size = batch->jobs.size();
    batch->jobs.clear();
    for (Slot* later : batch->dependents) {
      if (--later->waitsFor == 0) {
        queue_.push_back(later);
        ++woken;
      }
    }
    batch->dependents.clear();
    woken = std::min<std::size_t>(woken, static_cast<std::size_t>(idle_));
    printReady();
  }
  for (; woken > 0; --woken) jobReady_.notify_one();
  roomMade_.notify_all();
}

void PagePool::printReady() {
  while (!slots_.empty() && slots_.front()->done) {
    Slot* front = slots_.front().get();
    replay(front->capture);
    updatedCount += static_cast<int>(front->counted);
    if (front->isBatch) {
      --unprinted_;
      unprintedJobs_ -= front->size;
      batches_.pop_front();
      printedSeq_ = front->seq + 1;
    }
    slots_.pop_front();
  }
}

}  // namespace mgraft
