#include "runtime/platform/temporary_files.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "runtime/platform/os.hpp"

namespace mg::platform {

namespace {

std::uint64_t seed() {
  std::uint64_t value = 0;
  if (!systemRandom(value))
    value = static_cast<std::uint64_t>(clockSeconds()) ^ (static_cast<std::uint64_t>(processId()) << 32);
  return value;
}

std::atomic<std::uint64_t> state{seed()};
std::atomic<bool> cleanupEnabled{false};

constexpr int kSlots = 64;
constexpr std::size_t kNameRoom = 64;

// A slot is free (0), being filled (1) or in force (2); the handler reads only
// slots in force. Names of the write path are short, so they fit.
struct Slot {
  std::atomic<int> stateFlag{0};
  int dirFd = -1;
  char name[kNameRoom] = {};
};
Slot slots[kSlots];

extern "C" void removeTemporariesAndDie(int sig) {
  for (Slot& slot : slots)
    if (slot.stateFlag.load() == 2) removeEntryFromHandler(slot.dirFd, slot.name);
  raiseWithDefaultAction(sig);
}

}  // namespace

std::string temporaryName() {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  // splitmix64 over a shared counter: every call gives 64 fresh bits.
  std::uint64_t x = state.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  std::string name = ".mg-";
  for (int i = 0; i < 12; ++i) {
    name += letters[x & 63];
    x >>= 5;  // 60 of the 64 bits spread over twelve letters
  }
  return name;
}

void installTemporaryCleanup() {
  cleanupEnabled.store(true);
  handleTerminationSignals(removeTemporariesAndDie, InterruptedCalls::fail);
}

bool temporaryCleanupEnabled() { return cleanupEnabled.load(std::memory_order_relaxed); }

int registerTemporary(int dirFd, const std::string& name) {
  if (!temporaryCleanupEnabled() || name.size() >= kNameRoom) return -1;
  const TerminationSignalsHeld held;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!slots[i].stateFlag.compare_exchange_strong(expected, 1)) continue;
    slots[i].dirFd = dirFd;
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    slots[i].stateFlag.store(2);
    return i;
  }
  return -1;
}

void unregisterTemporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  const TerminationSignalsHeld held;
  slots[slot].stateFlag.store(0);
}

}  // namespace mg::platform
