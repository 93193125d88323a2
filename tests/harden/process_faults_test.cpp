// Faults that only a whole process meets: the reader killed (SIGKILL) while
// it saves a picture, the reader and the issue tool writing onto a disk that
// fills up, and the issue tool extracting into a folder with links planted in
// it. Both programs are run as built.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content/issue_tables.h"
#include "tests/harden/harden_support.h"
#include "tools/issuetool/issuefile.h"

namespace {

namespace fs = harden::fs;
using harden::Folder;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts argv with the environment entries added, its stdout and stderr
// into `output`.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& output) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
  std::FILE* out = std::freopen(output.c_str(), "w", stderr);
  if (out) ::dup2(::fileno(out), 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

// The exit status, or -1 when it has not ended by the deadline (it is then
// killed).
int WaitExit(pid_t pid, std::chrono::seconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The hidden new file beside `name` that a write in progress fills.
std::optional<fs::path> NewFileBeside(const fs::path& folder, const std::string& name) {
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string f = e.path().filename().string();
    if (f.rfind("." + name + ".", 0) == 0 && f.size() > 4 && f.compare(f.size() - 4, 4, ".tmp") == 0) return e.path();
  }
  return std::nullopt;
}

bool WriteText(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// Mounts made from here on are this process's own (and its children's): a
// mount namespace of its own, as root, or inside a user namespace of its own
// where this process is root. Empty, or what stood in the way.
std::string PrivateMounts() {
  static const std::string error = [] () -> std::string {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return std::string("no mount namespace of its own: ") + std::strerror(errno);
      }
      if (!WriteText("/proc/self/setgroups", "deny") ||
          !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "the user namespace's id maps cannot be written";
      }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("the mounts cannot be made private: ") + std::strerror(errno);
    }
    return {};
  }();
  return error;
}

// A real disk of `bytes` (whole pages) mounted on the folder `at` (a tmpfs,
// in this process's own mount namespace): a write past it fails with ENOSPC,
// as on a disk that is full. Unmounted when the object goes.
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, uint64_t bytes) : at_(at) {
    error_ = PrivateMounts();
    if (!error_.empty()) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      error_ = std::string("a tmpfs cannot be mounted: ") + std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (error_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  const std::string& error() const { return error_; }

 private:
  fs::path at_;
  std::string error_;
};

class ProcessFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!harden::IssueBuilt()) GTEST_SKIP() << "the issue file has not been built";
  }
};

// The headless reader saves the 640x480 picture of page 3, entry 2 with
// every DOS write slowed down (WZ_DOS_WRITE_DELAY_US); it is killed once the
// picture's new file holds some bytes. The saved name then holds the old
// file, whole, or nothing.
TEST_F(ProcessFaults, AKillDuringASaveLeavesTheOldFileOrNone) {
  constexpr int kPage = 2, kIndex = 2;
  char saved[16];
  std::snprintf(saved, sizeof saved, "WZ42G%03d.PCX", TablePosition(kPage, kIndex));
  const std::string name = saved;
  wz::issue::IssueFile issue;
  std::string error;
  ASSERT_TRUE(wz::issue::OpenIssue(harden::IssueFile().string(), issue, error)) << error;
  const size_t whole = wz::issue::Decode(issue, ItemOffsetOf(EntryOf(kPage, kIndex))).bytes.size();
  uint64_t ms = harden::ReadyMs(false);
  std::string script = harden::StartUp(false) + harden::Click(ms, harden::kDiskX, harden::kBarY);
  ms += 1500;
  script += harden::OpenEntry(ms, kPage, kIndex);
  for (const bool old : {true, false}) {
    SCOPED_TRACE(old ? "over an old file" : "a new name");
    Folder folder(old ? "kill-old" : "kill-new");
    const std::string oldBytes = "an old saved picture, whole\n";
    if (old) std::ofstream(folder.path() / name, std::ios::binary) << oldBytes;
    std::ofstream(folder.path() / "script.txt") << script;
    const pid_t pid = Start({WZ_HEADLESS, "--dir", folder.path().string(), "--script", (folder.path() / "script.txt").string(),
                             "--settle", "600", "--limit", "600"},
                            {"WZ_DOS_WRITE_DELAY_US=20000"}, folder.path() / "out.txt");
    ASSERT_GT(pid, 0);
    // Wait, with a deadline, until the save has written part of the picture.
    std::optional<fs::path> partial;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      partial = NewFileBeside(folder.path(), name);
      std::error_code ec;
      if (partial && fs::file_size(*partial, ec) > 0 && !ec) break;
      partial.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    EXPECT_EQ(WaitExit(pid, std::chrono::seconds(10)), 128 + SIGKILL);
    ASSERT_TRUE(partial) << "the save never began: " << ReadAll(folder.path() / "out.txt");
    EXPECT_LT(fs::file_size(*partial), whole) << "killed after the save, not during it";
    if (old) {
      EXPECT_EQ(ReadAll(folder.path() / name), oldBytes);
    } else {
      EXPECT_FALSE(fs::exists(folder.path() / name));
    }
  }
}

// wzissue extract writes the intro tune into a folder where its name is a
// symbolic link, a dangling link or a hard link to a file outside: the link
// is replaced by the whole item, the outside stays as it was. Onto a disk
// that fills up (64 KB for its 88,160 bytes) it fails with a message and
// leaves no file at all.
TEST_F(ProcessFaults, ExtractReplacesLinksAndLeavesNoPartOnAFullDisk) {
  const std::string item = "fixed-1-intro.mod";
  wz::issue::IssueFile issue;
  std::string error;
  ASSERT_TRUE(wz::issue::OpenIssue(harden::IssueFile().string(), issue, error)) << error;
  const std::vector<uint8_t> tune = wz::issue::Decode(issue, FixedItemOffset(kIntroTune)).bytes;
  const std::string wholeTune(tune.begin(), tune.end());
  constexpr uint64_t kDiskBytes = 65536;
  ASSERT_GT(tune.size(), kDiskBytes);
  enum Plant { kSymlink, kDangling, kHardLink, kFullDisk };
  for (const Plant plant : {kSymlink, kDangling, kHardLink, kFullDisk}) {
    const char* what[] = {"a symbolic link", "a dangling link", "a hard link", "a full disk"};
    SCOPED_TRACE(what[plant]);
    Folder work(std::string("extract-") + std::to_string(plant));
    const fs::path out = work.path() / "out", outside = work.path() / "outside";
    fs::create_directories(out);
    std::optional<SmallDisk> disk;
    if (plant == kFullDisk) {
      disk.emplace(out, kDiskBytes);
      ASSERT_EQ(disk->error(), "") << "no small disk to fill";
    }
    const std::string kept = "a file outside the output folder\n";
    if (plant != kDangling) std::ofstream(outside, std::ios::binary) << kept;
    if (plant == kSymlink || plant == kDangling) fs::create_symlink(outside, out / item);
    if (plant == kHardLink) fs::create_hard_link(outside, out / item);
    const pid_t pid = Start({WZ_ISSUETOOL, "extract", harden::IssueFile().string(), "--fixed", "1", "-o", out.string()},
                            {}, work.path() / "messages.txt");
    const int status = WaitExit(pid, std::chrono::seconds(60));
    const std::string messages = ReadAll(work.path() / "messages.txt");
    if (plant == kFullDisk) {
      EXPECT_EQ(status, 1) << messages;
      EXPECT_EQ(messages, "wzissue: cannot write \"" + (out / item).string() + "\": " + std::strerror(ENOSPC) + "\n");
      EXPECT_TRUE(fs::is_empty(out)) << "a part is left";
      continue;
    }
    EXPECT_EQ(status, 0) << messages;
    EXPECT_FALSE(fs::is_symlink(out / item));
    EXPECT_EQ(ReadAll(out / item), wholeTune);
    if (plant == kDangling) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "created through the link";
    } else {
      EXPECT_EQ(ReadAll(outside), kept) << "written through the link";
    }
  }
}

// The reader on a real disk with room for its issue file and about 100 KB
// more: the intro tune's file fits, tune 1's does not. The reader names the
// fault in one line (status 8) and leaves the files that are whole, no part.
TEST_F(ProcessFaults, TheReaderOnADiskThatFillsUpLeavesNoPart) {
  Folder work("small-disk");
  const fs::path dir = work.path() / "disk";
  fs::create_directories(dir);
  const uint64_t page = 4096, issueBytes = fs::file_size(harden::IssueFile());
  SmallDisk disk(dir, (issueBytes + page - 1) / page * page + 100 * 1024);
  ASSERT_EQ(disk.error(), "") << "no small disk to fill";
  fs::copy_file(harden::IssueFile(), dir / "RU#42.EXE");
  std::ofstream(work.path() / "script.txt") << harden::StartUp(false);
  const pid_t pid = Start({WZ_HEADLESS, "--dir", dir.string(), "--script", (work.path() / "script.txt").string(),
                           "--settle", "5", "--limit", "120"},
                          {}, work.path() / "out.txt");
  EXPECT_EQ(WaitExit(pid, std::chrono::seconds(120)), 8);
  std::vector<std::string> messages;
  std::istringstream out(ReadAll(work.path() / "out.txt"));
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("ru42-headless: ", 0) == 0) messages.push_back(line);
  }
  ASSERT_EQ(messages.size(), 1u) << ReadAll(work.path() / "out.txt");
  const std::string start = "ru42-headless: \"RU#42_1.MOD\" in \"" + dir.string() +
                            "\" could not be written to its end (the disk is full) after ";
  EXPECT_EQ(messages[0].rfind(start, 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find(" (tune 1); the partial file was removed"), std::string::npos) << messages[0];
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"RU#42.EXE", "ZELKBRIG.MOD"}));
  EXPECT_EQ(fs::file_size(dir / "ZELKBRIG.MOD"), harden::TuneSizes().at("ZELKBRIG.MOD"));
}

}  // namespace
