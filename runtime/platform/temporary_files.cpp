#include "runtime/platform/temporary_files.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ctime>

namespace mg::platform {

namespace {

std::uint64_t seed() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
    value = static_cast<std::uint64_t>(std::time(nullptr)) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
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

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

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

void enableTemporaryCleanup() { cleanupEnabled.store(true); }

bool temporaryCleanupEnabled() { return cleanupEnabled.load(std::memory_order_relaxed); }

int registerTemporary(int dirFd, const std::string& name) {
  if (!temporaryCleanupEnabled() || name.size() >= kNameRoom) return -1;
  SignalsHeld held;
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
  SignalsHeld held;
  slots[slot].stateFlag.store(0);
}

void removeRegisteredTemporaries() {
  for (Slot& slot : slots)
    if (slot.stateFlag.load() == 2) ::unlinkat(slot.dirFd, slot.name, 0);
}

}  // namespace mg::platform
