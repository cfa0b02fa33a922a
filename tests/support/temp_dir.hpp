// The temporary folder every test that touches files builds its tree in, the byte-exact file
// helpers that go with it, and a guard that puts the working directory back.
//
// TempDir: a fresh folder of one test's own, removed with everything in it when the object
// goes (permissions given back first, so folders a test locked go too). Every way of filling
// it checks itself: a tree that could not be built fails the test rather than letting it pass
// on a wrong tree. A folder that could not be made leaves path() empty and says why in
// skipReason(); the default constructor also fails the test then.
//
// REQUIRES: used inside a running GoogleTest test (failures go through ADD_FAILURE).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The whole file, empty when it cannot be read.
inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Writes the whole file; false (errno set) when it could not be made, written in full or
// closed.
inline bool writeBytes(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  for (std::size_t at = 0; at < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      errno = error;
      return false;
    }
    at += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0;
}

// Whether a name is there, a dangling link included.
inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Names in a directory, "." and ".." left out, sorted; empty when it cannot be listed.
inline std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The folders temporary trees go under, in order of preference: TMPDIR when set, then the
// usual system ones.
inline std::vector<std::string> temporaryBases() {
  std::vector<std::string> bases;
  const char* env = std::getenv("TMPDIR");
  if (env != nullptr && *env != '\0') bases.emplace_back(env);
  for (const char* base : {"/tmp", "/var/tmp", "/dev/shm"})
    if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.emplace_back(base);
  return bases;
}

// A fresh folder `base`/`stem`XXXXXX (mode 0700) by its real path, so paths built on it
// compare equal to what the system reports; empty (errno set) on failure.
inline std::string makeFolder(const std::string& base, const char* stem) {
  std::string templ = base + "/" + stem + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) return "";
  char real[PATH_MAX];
  return ::realpath(buf.data(), real) != nullptr ? real : buf.data();
}

// The stem of every test folder's name.
inline constexpr char kFolderStem[] = "mg-test-";

namespace detail {

// Empties the folder open as `fd` (closed here) without following links, giving each folder
// back its owner's permissions first so that folders a test locked go too. It works from
// descriptors, so a tree deeper than the longest path the system takes goes as well.
inline void removeBelow(int fd) {
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      ::unlinkat(fd, name.c_str(), 0);
      continue;
    }
    ::fchmodat(fd, name.c_str(), (st.st_mode & 07777) | 0700, 0);
    const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) removeBelow(sub);
    ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
  }
  ::closedir(d);
}

// Removes a tree as removeBelow() does, the folder `path` itself included.
inline void removeTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  ::chmod(path.c_str(), (st.st_mode & 07777) | 0700);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) removeBelow(fd);
  ::rmdir(path.c_str());
}

}  // namespace detail

class TempDir {
 public:
  // A folder under the first of temporaryBases() (TMPDIR, else /tmp).
  TempDir() : TempDir(fresh()) {}
  ~TempDir() {
    if (!path_.empty()) detail::removeTree(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // Why there is no folder; empty when there is one.
  const std::string& skipReason() const { return skipReason_; }
  std::string at(const std::string& rel) const { return path_ + "/" + rel; }

  // Writes a file, making its missing parent folders; a failure fails the test and returns
  // false.
  bool put(const std::string& rel, const std::string& bytes) const {
    const std::string::size_type slash = rel.rfind('/');
    if (!mkdirs(slash == std::string::npos ? "" : rel.substr(0, slash))) return false;
    if (!writeBytes(at(rel), bytes)) {
      ADD_FAILURE() << "cannot write " << at(rel) << ": " << std::strerror(errno);
      return false;
    }
    return true;
  }

  // Makes a folder (mode 0755) and its missing parents; a failure, a file in the way
  // included, fails the test and returns false.
  bool mkdirs(const std::string& rel) const {
    if (path_.empty()) {
      ADD_FAILURE() << "no temporary folder to make " << (rel.empty() ? "files" : rel) << " in";
      return false;
    }
    if (rel.empty()) return true;
    std::string full = at(rel) + "/";
    for (std::string::size_type i = path_.size() + 1; (i = full.find('/', i)) != std::string::npos; ++i) {
      const std::string folder = full.substr(0, i);
      struct stat st {};
      if (::mkdir(folder.c_str(), 0755) != 0 &&
          (errno != EEXIST || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        ADD_FAILURE() << "cannot make the folder " << folder << ": "
                      << (errno == EEXIST ? "a file of that name is in the way" : std::strerror(errno));
        return false;
      }
    }
    return true;
  }

  std::string get(const std::string& rel) const { return readBytes(at(rel)); }

 protected:
  // A folder made for a TempDir, or no folder and why not.
  struct Folder {
    std::string path;
    std::string why;
  };

  // Takes over a folder another constructor chose (removed with this object), or none.
  explicit TempDir(Folder folder) : path_(std::move(folder.path)), skipReason_(std::move(folder.why)) {}

  // The default constructor's folder; a failure fails the test.
  static Folder fresh() {
    const std::string base = temporaryBases().front();
    Folder made{makeFolder(base, kFolderStem), ""};
    if (made.path.empty()) {
      made.why = "cannot make a temporary folder under " + base + ": " + std::strerror(errno);
      ADD_FAILURE() << made.why;
    }
    return made;
  }

 private:
  std::string path_;
  std::string skipReason_;
};

// Puts the working directory back when it goes out of scope, so a test that changes into its
// folder leaves the next test where it started.
class CwdGuard {
 public:
  CwdGuard() {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) != nullptr) saved_ = buf;
    else ADD_FAILURE() << "cannot read the working directory: " << std::strerror(errno);
  }
  ~CwdGuard() {
    if (!saved_.empty() && ::chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
  }
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  std::string saved_;
};

}  // namespace testsupport
