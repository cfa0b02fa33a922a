#include "runtime/platform/temporary_files.hpp"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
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

constexpr const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr const char kTemporaryPrefix[] = ".mg-";
constexpr std::size_t kTemporaryLetters = 12;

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
  // splitmix64 over a shared counter: every call gives 64 fresh bits.
  std::uint64_t x = state.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  std::string name = kTemporaryPrefix;
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) {
    name += kLetters[x & 63];
    x >>= 5;  // 60 of the 64 bits spread over twelve letters
  }
  return name;
}

bool isTemporaryName(const std::string& name) {
  const std::size_t prefix = sizeof kTemporaryPrefix - 1;
  if (name.size() != prefix + kTemporaryLetters || name.compare(0, prefix, kTemporaryPrefix) != 0) return false;
  // Names of journals are theirs, however short.
  if (name.compare(prefix, 8, "journal-") == 0) return false;
  return name.find_first_not_of(kLetters, prefix) == std::string::npos;
}

std::string temporaryMark(const FileInfo& file) {
  char text[96];
  (void)std::snprintf(text, sizeof text, "mgraft temporary %" PRIu64 " %" PRIu64, file.device, file.inode);
  return text;
}

LeftoverOutcome removeLeftover(int dirFd, const std::string& name) {
  if (!isTemporaryName(name)) return LeftoverOutcome::kept;
  // The name's status comes first: nothing but a regular file is opened.
  FileInfo named;
  if (os().entryInfo(dirFd, name.c_str(), named) != 0 || !named.regular() || named.links != 1)
    return LeftoverOutcome::kept;
  const std::uint32_t me = effectiveUser();
  if (me != 0 && named.user != me) return LeftoverOutcome::kept;
  int fd = openRetrying(dirFd, name.c_str(), kReadOnly | kNoFollow | kNonBlocking);
  if (fd < 0) return LeftoverOutcome::kept;
  struct Closer {
    int fd;
    ~Closer() { os().close(fd); }
  } closer{fd};
  FileInfo info;
  if (os().fileInfo(fd, info) != 0 || !info.sameFile(named) || !info.regular() || info.links != 1)
    return LeftoverOutcome::kept;
  // Live while its replacement holds the lock; ours only with our mark.
  if (os().lockFile(fd, false) != 0) return LeftoverOutcome::kept;
  std::string mark;
  if (os().readMark(fd, mark) != 0 || mark != temporaryMark(info)) return LeftoverOutcome::kept;
  // Held now, it is still the file under the name, or it went meanwhile.
  if (os().entryInfo(dirFd, name.c_str(), named) != 0 || !named.sameFile(info)) return LeftoverOutcome::kept;
  if (os().unlinkAt(dirFd, name.c_str()) != 0) return errno == ENOENT ? LeftoverOutcome::kept : LeftoverOutcome::failed;
  return LeftoverOutcome::removed;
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
