// A slow file system for the whole-tool benchmark: a passthrough of one folder that waits a
// set time before it answers every call the kernel sends it, as a file system behind a network
// does. Lookups, attributes, opens, reads, writes, renames and listings all wait; what the
// kernel answers from its own caches (attributes and names for a second, as by default) does
// not reach it, again as with a network file system.
//
// Usage: delay_fs <backing-folder> <mount-point> <delay-microseconds> [fuse options...]
// Runs in the foreground, many threads (up to 256, so the file system itself is not what
// limits the callers); stop it with `fusermount3 -u <mount-point>`.
// Exit status 0 after an unmount; 1 for bad arguments or a backing folder that cannot be
// opened; otherwise what the FUSE library returns.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

int base = -1;            // the backing folder
timespec delay = {0, 0};  // the wait before every answer

void wait() {
  if (delay.tv_sec == 0 && delay.tv_nsec == 0) return;
  timespec left = delay;
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

// The name below the backing folder of a path the kernel gives ("/a/b" is "a/b", "/" is ".").
const char* rel(const char* path) { return path[1] == '\0' ? "." : path + 1; }

int result(int rc) { return rc < 0 ? -errno : rc; }

int doGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
  wait();
  if (fi != nullptr) return result(::fstat(static_cast<int>(fi->fh), st));
  return result(::fstatat(base, rel(path), st, AT_SYMLINK_NOFOLLOW));
}

int doAccess(const char* path, int mask) {
  wait();
  return result(::faccessat(base, rel(path), mask, AT_SYMLINK_NOFOLLOW));
}

int doReadlink(const char* path, char* buffer, size_t size) {
  wait();
  const ssize_t n = ::readlinkat(base, rel(path), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

int doMknod(const char* path, mode_t mode, dev_t dev) {
  wait();
  return result(::mknodat(base, rel(path), mode, dev));
}

int doMkdir(const char* path, mode_t mode) {
  wait();
  return result(::mkdirat(base, rel(path), mode));
}

int doUnlink(const char* path) {
  wait();
  return result(::unlinkat(base, rel(path), 0));
}

int doRmdir(const char* path) {
  wait();
  return result(::unlinkat(base, rel(path), AT_REMOVEDIR));
}

int doSymlink(const char* target, const char* path) {
  wait();
  return result(::symlinkat(target, base, rel(path)));
}

int doRename(const char* from, const char* to, unsigned int flags) {
  wait();
  return result(::renameat2(base, rel(from), base, rel(to), flags));
}

int doLink(const char* from, const char* to) {
  wait();
  return result(::linkat(base, rel(from), base, rel(to), 0));
}

int doChmod(const char* path, mode_t mode, fuse_file_info* fi) {
  wait();
  if (fi != nullptr) return result(::fchmod(static_cast<int>(fi->fh), mode));
  return result(::fchmodat(base, rel(path), mode, 0));
}

int doChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  wait();
  if (fi != nullptr) return result(::fchown(static_cast<int>(fi->fh), uid, gid));
  return result(::fchownat(base, rel(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int doTruncate(const char* path, off_t size, fuse_file_info* fi) {
  wait();
  if (fi != nullptr) return result(::ftruncate(static_cast<int>(fi->fh), size));
  const int fd = ::openat(base, rel(path), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  const int rc = result(::ftruncate(fd, size));
  ::close(fd);
  return rc;
}

int doUtimens(const char* path, const timespec ts[2], fuse_file_info* fi) {
  wait();
  if (fi != nullptr) return result(::futimens(static_cast<int>(fi->fh), ts));
  return result(::utimensat(base, rel(path), ts, AT_SYMLINK_NOFOLLOW));
}

int doOpen(const char* path, fuse_file_info* fi) {
  wait();
  const int fd = ::openat(base, rel(path), fi->flags | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int doCreate(const char* path, mode_t mode, fuse_file_info* fi) {
  wait();
  const int fd = ::openat(base, rel(path), fi->flags | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int doRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  wait();
  const ssize_t n = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int doWrite(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  wait();
  const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int doStatfs(const char*, struct statvfs* st) {
  wait();
  return result(::fstatvfs(base, st));
}

int doFlush(const char*, fuse_file_info*) {
  wait();
  return 0;
}

int doRelease(const char*, fuse_file_info* fi) {
  wait();
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int doFsync(const char*, int dataOnly, fuse_file_info* fi) {
  wait();
  const int fd = static_cast<int>(fi->fh);
  return result(dataOnly != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

int doOpendir(const char* path, fuse_file_info* fi) {
  wait();
  const int fd = ::openat(base, rel(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return -error;
  }
  fi->fh = reinterpret_cast<uint64_t>(dir);
  return 0;
}

// The whole listing in one answer (offset 0 throughout): the library keeps it for the
// kernel's later reads of the same open folder.
int doReaddir(const char*, void* out, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags) {
  wait();
  DIR* dir = reinterpret_cast<DIR*>(fi->fh);
  ::rewinddir(dir);
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st = {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(out, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return -errno;
}

int doReleasedir(const char*, fuse_file_info* fi) {
  wait();
  ::closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

void* doInit(fuse_conn_info*, fuse_config* cfg) {
  cfg->use_ino = 1;  // the backing folder's inode numbers, so identities stay those of the pages
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: delay_fs <backing-folder> <mount-point> <delay-microseconds> [fuse options...]\n");
    return 1;
  }
  char* endOfNumber = nullptr;
  const long micros = std::strtol(argv[3], &endOfNumber, 10);
  if (endOfNumber == argv[3] || *endOfNumber != '\0' || micros < 0) {
    std::fprintf(stderr, "delay_fs: the delay is a whole number of microseconds, not %s\n", argv[3]);
    return 1;
  }
  delay.tv_sec = micros / 1000000;
  delay.tv_nsec = (micros % 1000000) * 1000;
  base = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) {
    std::perror(argv[1]);
    return 1;
  }

  fuse_operations ops = {};
  ops.getattr = doGetattr;
  ops.readlink = doReadlink;
  ops.mknod = doMknod;
  ops.mkdir = doMkdir;
  ops.unlink = doUnlink;
  ops.rmdir = doRmdir;
  ops.symlink = doSymlink;
  ops.rename = doRename;
  ops.link = doLink;
  ops.chmod = doChmod;
  ops.chown = doChown;
  ops.truncate = doTruncate;
  ops.open = doOpen;
  ops.read = doRead;
  ops.write = doWrite;
  ops.statfs = doStatfs;
  ops.flush = doFlush;
  ops.release = doRelease;
  ops.fsync = doFsync;
  ops.opendir = doOpendir;
  ops.readdir = doReaddir;
  ops.releasedir = doReleasedir;
  ops.init = doInit;
  ops.access = doAccess;
  ops.create = doCreate;
  ops.utimens = doUtimens;

  // The library's arguments: the program name, the mount point, the foreground and thread
  // options, then whatever the caller adds.
  std::vector<char*> args = {argv[0], argv[2]};
  std::string foreground = "-f";
  std::string threads = "-o";
  std::string threadCounts = "max_threads=256,max_idle_threads=256";
  args.push_back(foreground.data());
  args.push_back(threads.data());
  args.push_back(threadCounts.data());
  for (int i = 4; i < argc; ++i) args.push_back(argv[i]);
  return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
