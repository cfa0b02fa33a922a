#include "runtime/platform/temporary_files.hpp"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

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

// splitmix64 over a shared counter: every call gives 64 fresh bits.
std::uint64_t randomBits() {
  std::uint64_t x = state.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// ---- The run's identity ----

// The run's fields in a name: their widths in bits, in this order, then the
// random bits; 32 letters of 6 bits hold them all.
constexpr int kMachineBits = 32, kBootBits = 32, kSpaceBits = 24, kPidBits = 22, kStartBits = 40, kRandomBits = 42;
constexpr std::size_t kRunLetters = 32, kRunFieldLetters = 25;
static_assert(kMachineBits + kBootBits + kSpaceBits + kPidBits + kStartBits + kRandomBits == 6 * kRunLetters);

std::uint64_t lowBits(std::uint64_t value, int bits) { return bits >= 64 ? value : value & ((1ull << bits) - 1); }

// FNV-1a, folded to 32 bits.
std::uint32_t hashWord(const std::string& word) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : word) h = (h ^ c) * 0x100000001b3ull;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::atomic<const RunIdentity*> identity{nullptr};

RunIdentity* askIdentity() {
  auto* made = new RunIdentity();
  made->root = os().effectiveUser() == 0;
  const std::string instance = os().systemInstance();
  const std::size_t first = instance.find(' ');
  const std::size_t second = first == std::string::npos ? first : instance.find(' ', first + 1);
  std::uint64_t start = 0;
  const std::uint32_t pid = processId();
  if (second == std::string::npos || instance.find(' ', second + 1) != std::string::npos ||
      lowBits(pid, kPidBits) != pid || os().processStart(pid, start) != 0 || lowBits(start, kStartBits) != start)
    return made;
  made->machine = hashWord(instance.substr(0, first));
  made->boot = hashWord(instance.substr(first + 1, second - first - 1));
  made->space = static_cast<std::uint32_t>(lowBits(hashWord(instance.substr(second + 1)), kSpaceBits));
  made->pid = pid;
  made->start = start;
  made->proven = true;
  return made;
}

// Packs and unpacks the fields of a run's name, first bit first, 6 bits a
// letter.
class Bits {
 public:
  void put(std::uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i, ++end_)
      if (((value >> i) & 1u) != 0) words_[end_ / 64] |= 1ull << (63 - end_ % 64);
  }
  std::uint64_t take(int bits) {
    std::uint64_t value = 0;
    for (int i = 0; i < bits; ++i, ++at_) value = (value << 1) | ((words_[at_ / 64] >> (63 - at_ % 64)) & 1u);
    return value;
  }

 private:
  std::uint64_t words_[3] = {};
  std::size_t end_ = 0;
  std::size_t at_ = 0;
};

// The run a name of the long form carries; false when it is not one.
bool runOfName(const std::string& name, RunIdentity& run) {
  const std::size_t prefix = sizeof kTemporaryPrefix - 1;
  if (name.size() != prefix + kRunLetters) return false;
  Bits bits;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    const char* letter = std::strchr(kLetters, name[i]);
    if (letter == nullptr || name[i] == '\0') return false;
    bits.put(static_cast<std::uint64_t>(letter - kLetters), 6);
  }
  run.machine = static_cast<std::uint32_t>(bits.take(kMachineBits));
  run.boot = static_cast<std::uint32_t>(bits.take(kBootBits));
  run.space = static_cast<std::uint32_t>(bits.take(kSpaceBits));
  run.pid = static_cast<std::uint32_t>(bits.take(kPidBits));
  run.start = bits.take(kStartBits);
  run.proven = run.pid != 0;
  return run.proven;
}

// Whether the run `run` is over: true only when that is certain.
bool runEnded(const RunIdentity& run) {
  const RunIdentity& me = runIdentity();
  if (!me.proven) return false;
  // Another machine or host sharing the files: its processes are not seen.
  if (run.machine != me.machine) return false;
  // An earlier boot of this machine: every process of it has ended.
  if (run.boot != me.boot) return true;
  // Another set of process ids (another container): not seen either.
  if (run.space != me.space) return false;
  if (run.pid == me.pid) return run.start != me.start;
  std::uint64_t now = 0;
  if (os().processStart(run.pid, now) == 0) return now != run.start;
  return errno == ESRCH;
}

}  // namespace

const RunIdentity& runIdentity() {
  const RunIdentity* known = identity.load(std::memory_order_acquire);
  if (known != nullptr) return *known;
  RunIdentity* made = askIdentity();
  const RunIdentity* expected = nullptr;
  if (identity.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return *made;
  delete made;  // another thread asked at the same time
  return *expected;
}

// The identity forgotten stays allocated: a thread may still read it.
void forgetRunIdentity() { identity.store(nullptr, std::memory_order_release); }

std::string runTemporaryName(const RunIdentity& run, std::uint64_t random) {
  // The run's fields fill the first 25 letters exactly, the random bits the
  // last 7.
  static_assert(kMachineBits + kBootBits + kSpaceBits + kPidBits + kStartBits == 6 * kRunFieldLetters);
  Bits bits;
  bits.put(run.machine, kMachineBits);
  bits.put(run.boot, kBootBits);
  bits.put(lowBits(run.space, kSpaceBits), kSpaceBits);
  bits.put(lowBits(run.pid, kPidBits), kPidBits);
  bits.put(lowBits(run.start, kStartBits), kStartBits);
  bits.put(lowBits(random, kRandomBits), kRandomBits);
  std::string name = kTemporaryPrefix;
  for (std::size_t i = 0; i < kRunLetters; ++i) name += kLetters[bits.take(6)];
  return name;
}

std::string temporaryName() {
  std::uint64_t x = randomBits();
  const RunIdentity& run = runIdentity();
  if (run.proven) {
    // The letters of the run's fields are the same for every name of the
    // run: made once, then only the random ones.
    thread_local const RunIdentity* madeFor = nullptr;
    thread_local std::string fields;
    if (madeFor != &run) {
      fields = runTemporaryName(run, 0).substr(0, sizeof kTemporaryPrefix - 1 + kRunFieldLetters);
      madeFor = &run;
    }
    std::string name = fields;
    for (std::size_t i = kRunFieldLetters; i < kRunLetters; ++i)
      name += kLetters[(x >> (6 * (kRunLetters - 1 - i))) & 63];
    return name;
  }
  std::string name = kTemporaryPrefix;
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) {
    name += kLetters[x & 63];
    x >>= 5;  // 60 of the 64 bits spread over twelve letters
  }
  return name;
}

bool isTemporaryName(const std::string& name) {
  const std::size_t prefix = sizeof kTemporaryPrefix - 1;
  if (name.size() != prefix + kTemporaryLetters && name.size() != prefix + kRunLetters) return false;
  if (name.compare(0, prefix, kTemporaryPrefix) != 0) return false;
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
  RunIdentity run;
  if (runOfName(name, run)) {
    // The name proves it the program's and tells its run; only a run that
    // is over leaves it to be removed.
    if (!runEnded(run)) return LeftoverOutcome::kept;
    if (os().unlinkAt(dirFd, name.c_str()) != 0)
      return errno == ENOENT ? LeftoverOutcome::kept : LeftoverOutcome::failed;
    return LeftoverOutcome::removed;
  }
  if (name.size() != sizeof kTemporaryPrefix - 1 + kTemporaryLetters) return LeftoverOutcome::kept;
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
