#include "tool/page_pool.hpp"

#include <algorithm>
#include <system_error>

#include "runtime/platform/os.hpp"
#include "runtime/platform/signals.hpp"
#include "runtime/platform/stop_signals.hpp"
#include "tool/mgraft.hpp"

namespace mgraft {

int workerCount(int requested) {
  if (requested > 0) return std::min(requested, PagePool::workerBound());
  return std::min(static_cast<int>(mg::platform::usableProcessors()), PagePool::kMaxWorkers);
}

int PagePool::workerBound() {
  return std::max(2 * kMaxWorkers, static_cast<int>(std::min<unsigned>(mg::platform::usableProcessors(), 4096)));
}

PagePool::PagePool(int workers, std::size_t ownDescriptors) {
  workers = std::min(workers, workerBound());
  // Enough jobs in flight to keep every worker busy while the output waits
  // for a slow page, few enough to bound the pages and descriptors held.
  limit_ = static_cast<std::size_t>(workers) * 8 + 16;
  // The budget left by the open-file limit goes to the running jobs first,
  // each with room for one page queued behind it; the rest is for the queue.
  // At least one job runs, however low the limit.
  holdLimit_ = static_cast<std::size_t>(-1);
  if (const std::size_t fileLimit = mg::platform::openFileLimit(); fileLimit != 0 && workers > 0) {
    const std::size_t kept = kSpareDescriptors + ownDescriptors;
    const std::size_t left = fileLimit > kept ? fileLimit - kept : 0;
    const std::size_t queuedAtLeast = 1 + kPageDescriptors;  // one folder and one page
    std::size_t running = left > queuedAtLeast ? (left - queuedAtLeast) / (kJobDescriptors + kPageDescriptors) : 0;
    running = std::clamp<std::size_t>(running, 1, static_cast<std::size_t>(workers));
    workers = static_cast<int>(running);
    holdLimit_ = left > running * kJobDescriptors ? left - running * kJobDescriptors : 0;
  }
  // The workers take no signal: the walk's thread sees the stop request.
  const mg::platform::AllSignalsHeld held;
  for (int i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers, or none: the jobs then run in this thread
    }
  }
  openWalkSlot();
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
  roomMade_.wait(lock, ready);
  waiting_ = false;
}

PagePool::Hold PagePool::hold(std::size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  waitForRoom(lock, [this, count] { return held_ + count <= holdLimit_ || running_ == 0; });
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
  auto slot = std::make_unique<Slot>();
  slot->job = std::move(job);
  slot->isJob = true;
  slot->file = file;
  Slot* raw = slot.get();
  bool queued = true;
  bool wake = false;
  // The walk's lines since the last job go before this job's; when there are
  // none, the walk's slot simply stays last, behind the job.
  const bool walkSpoke = !walkSlot_->capture.entries.empty();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    waitForRoom(lock, [this] { return unprinted_ < limit_; });
    if (walkSpoke) {
      walkSlot_->done = true;
      slots_.push_back(std::move(slot));
    } else {
      slots_.insert(slots_.end() - 1, std::move(slot));
    }
    auto last = lastOnFile_.find(file);
    if (last != lastOnFile_.end()) {
      // Runs once the job before it on this file is done.
      last->second->next = raw;
      raw->waited = true;
      queued = false;
    } else {
      queue_.push_back(raw);
    }
    lastOnFile_[file] = raw;
    ++running_;
    ++unprinted_;
    printReady();
    wake = queued && idle_ > 0;
  }
  if (wake) jobReady_.notify_one();
  if (walkSpoke) openWalkSlot();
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
  if (walkSlot_ != nullptr) walkSlot_->done = true;
  walkSlot_ = nullptr;
  printReady();
  roomMade_.wait(lock, [this] { return running_ == 0; });
  printReady();
}

void PagePool::work() {
  for (;;) {
    Slot* slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      jobReady_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;
      slot = queue_.front();
      queue_.pop_front();
    }
    // After a stop request the jobs not yet started are dropped.
    if (!mg::platform::stopRequested()) {
      captureInto(&slot->capture);
      slot->counted = slot->job(slot->waited);
      captureInto(nullptr);
    }
    slot->job = nullptr;
    complete(slot);
  }
}

void PagePool::complete(Slot* slot) {
  bool handedOn = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot->done = true;
    --running_;
    if (slot->next != nullptr) {
      queue_.push_back(slot->next);
      handedOn = idle_ > 0;
    } else {
      auto last = lastOnFile_.find(slot->file);
      if (last != lastOnFile_.end() && last->second == slot) lastOnFile_.erase(last);
    }
    printReady();
  }
  if (handedOn) jobReady_.notify_one();
  roomMade_.notify_all();
}

void PagePool::printReady() {
  while (!slots_.empty() && slots_.front()->done) {
    Slot* front = slots_.front().get();
    replay(front->capture);
    if (front->counted) ++updatedCount;
    if (front->isJob) --unprinted_;
    slots_.pop_front();
  }
}

}  // namespace mgraft
