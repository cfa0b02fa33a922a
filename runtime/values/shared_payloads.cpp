#include "runtime/values/shared_payloads.hpp"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace mg::shared_payloads {
namespace {

struct Entry {
  long holders;
  void (*deleter)(void*);
};

struct Registry {
  std::mutex lock;
  std::unordered_map<const void*, Entry> entries;
  // Entries there are, read without the lock so that programs adopting nothing skip it.
  std::atomic<std::size_t> count{0};
};

// Never destroyed: Dyns with static or thread storage may release payloads after every
// other static object is gone.
Registry& registry() {
  static Registry* instance = new Registry();  // NOLINT(cppcoreguidelines-owning-memory)
  return *instance;
}

}  // namespace

void adoptShared(void* payload, void (*deleter)(void*)) {
  Registry& r = registry();
  std::lock_guard<std::mutex> held(r.lock);
  r.entries.emplace(payload, Entry{1, deleter});
  r.count.store(r.entries.size(), std::memory_order_release);
}

void retainShared(void* payload) noexcept {
  if (payload == nullptr) return;
  Registry& r = registry();
  if (r.count.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> held(r.lock);
  auto found = r.entries.find(payload);
  if (found != r.entries.end()) ++found->second.holders;
}

void releaseShared(void* payload) noexcept {
  if (payload == nullptr) return;
  Registry& r = registry();
  if (r.count.load(std::memory_order_acquire) == 0) return;
  void (*deleter)(void*) = nullptr;
  {
    std::lock_guard<std::mutex> held(r.lock);
    auto found = r.entries.find(payload);
    if (found == r.entries.end() || --found->second.holders > 0) return;
    deleter = found->second.deleter;
    r.entries.erase(found);
    r.count.store(r.entries.size(), std::memory_order_release);
  }
  // Outside the lock: the payload's destructor may release payloads of its own.
  deleter(payload);
}

long holdersOf(const void* payload) noexcept {
  Registry& r = registry();
  std::lock_guard<std::mutex> held(r.lock);
  auto found = r.entries.find(payload);
  return found == r.entries.end() ? 0 : found->second.holders;
}

}  // namespace mg::shared_payloads
