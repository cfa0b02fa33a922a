// The fs functions reach the system only through the Env in force: an Env that fails one
// of os.hpp's calls (a listing, a stream open, a status, the working directory) makes the
// fs function built on it fail as its contract says, and the system is not asked.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/arrays/array.hpp"
#include "runtime/fs/directories.hpp"
#include "runtime/fs/files.hpp"
#include "runtime/platform/env.hpp"
#include "runtime/platform/env_wrapper.hpp"
#include "runtime/platform/os.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace platform = mg::platform;
using platform::Status;

// Fails every call named `failing` with EIO and lets all others through.
class FailOneCall : public platform::EnvWrapper {
 public:
  std::string failing;  // empty: none fails
  int failed = 0;       // how many calls it failed

  bool pathAccessible(const char* path) override {
    return !fails("pathAccessible") && EnvWrapper::pathAccessible(path);
  }
  bool canListDirectory(const char* path) override {
    return !fails("canListDirectory") && EnvWrapper::canListDirectory(path);
  }
  // When this call is the failing one, && stops before EnvWrapper is reached, so *status and
  // *statusRead stay unwritten.
  bool probeReadable(const char* path, platform::StreamStatus* status, bool* statusRead) override {
    return !fails("probeReadable") && EnvWrapper::probeReadable(path, status, statusRead);
  }
  Status readDirectoryNames(const char* path, std::vector<std::string>& names) override {
    if (fails("readDirectoryNames")) return Status::systemError(EIO, "cannot list directory", path);
    return EnvWrapper::readDirectoryNames(path, names);
  }
  Status currentDirectory(std::string& out) override {
    if (fails("currentDirectory")) return Status::systemError(EIO, "cannot read working directory", ".");
    return EnvWrapper::currentDirectory(out);
  }
  Status makeDirectory(const char* path) override {
    if (fails("makeDirectory")) return Status::systemError(EIO, "cannot create directory", path);
    return EnvWrapper::makeDirectory(path);
  }
  std::FILE* openStream(const char* path, const char* mode, Status* status) override {
    // The stream is asked for with or without a Status, so on failure the reason is stored only
    // when the caller gave a place for it.
    if (!fails("openStream")) return EnvWrapper::openStream(path, mode, status);
    if (status != nullptr) *status = Status::systemError(EIO, "cannot open", path);
    return nullptr;
  }

 private:
  // Compares by content, not by pointer. An empty `failing` equals none of the names passed here,
  // so `failed` stays 0 and errno is left as it was.
  bool fails(const char* call) {
    if (failing != call) return false;
    ++failed;
    // The calls that return bool or a stream have no error code in their result, so EIO is left in
    // errno as well.
    errno = EIO;
    return true;
  }
};

TEST(EnvFaults, AFailedCallOfTheEnvFailsTheFsFunctionOnIt) {
  testsupport::TempDir dir;
  ASSERT_TRUE(dir.ok());
  dir.put("page.html", "<p>x</p>\n");
  const std::string page = dir.at("page.html");
  const std::string made = dir.at("made");

  struct Case {
    const char* call;
    const char* what;
    // A std::function, because lambdas that capture the directory and paths cannot become plain
    // function pointers.
    std::function<bool()> works;  // true when the fs function did its work
  };
  const Case cases[] = {
      {"readDirectoryNames", "directoryNames", [&] { return mg::directoryNames(dir.path().c_str()).size() > 0; }},
      {"readDirectoryNames", "openDir",
       [&] {
         mg::DirectoryListing* listing = mg::openDir(dir.path().c_str());
         if (listing == nullptr) return false;
         mg::closeDir(listing);
         return true;
       }},
      {"canListDirectory", "dirExists", [&] { return mg::dirExists(dir.path().c_str()); }},
      {"openStream", "openFile",
       [&] {
         std::FILE* stream = mg::openFile(page.c_str(), "r");
         if (stream == nullptr) return false;
         (void)platform::closeStream(stream);
         return true;
       }},
      {"probeReadable", "readFileStatus", [&] { return mg::readFileStatus(page.c_str()); }},
      {"pathAccessible", "fileExists", [&] { return mg::fileExists(page.c_str()); }},
      {"currentDirectory", "currentDir", [] { return !mg::currentDir().isEmpty(); }},
      {"makeDirectory", "makeDir",
       [&] {
         // The loop runs this lambda twice, so a directory it made is removed again. Left behind,
         // it would make `there` true in the run where makeDirectory fails, and the check after
         // the loop would find it.
         const bool ok = mg::makeDir(made.c_str());
         const bool there = mg::dirExists(made.c_str());
         if (there) (void)mg::removeDir(made.c_str());
         return ok && there;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " over " + c.call);
    // A new Env for each case starts with `failing` empty and `failed` at 0, so no count carries
    // over.
    FailOneCall env;
    // Declared after `env` and so destroyed before it: the override must not outlast the Env it
    // was given.
    platform::EnvOverride use(env);
    // This run shows that the function works through the wrapper, so a false result below comes
    // from the one failed call and not from a bad path.
    EXPECT_TRUE(c.works()) << "with nothing failed";
    env.failing = c.call;
    EXPECT_FALSE(c.works()) << "with " << c.call << " failed";
    // Guards against a false result with another cause: had the function gone round the Env, the
    // counter would still be 0.
    EXPECT_GT(env.failed, 0) << "the fs function asked the Env in force";
  }
  EXPECT_FALSE(mg::dirExists(made.c_str())) << "a failed makeDir made nothing";
}

}  // namespace
