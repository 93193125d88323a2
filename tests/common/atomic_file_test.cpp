/*
 * These tests write files through wz::WriteFileAtomic and wz::AtomicFile into a new temporary
 * folder per test, then read the disk back. They compare file contents and, in three of the tests,
 * the whole folder listing, so a stray work file fails them as surely as wrong bytes do. Between
 * them they cover replacing, links, an unfinished write and refused targets.
 */
#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TempFolder {
  fs::path path;
  TempFolder() {
    // A writable array, because mkdtemp puts the real name over the six X's in place.
    char pattern[] = "/tmp/wz-atomic-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() {
    std::error_code ec;
    // A test can end while its folder is still read-only, and remove_all could then not delete the
    // entries. The error_code overloads keep the destructor from throwing.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order, so sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// The span only borrows the string's bytes. A temporary, as in Bytes("x"), lives until the end of
// the full call expression, so pass the result straight on and don't store it.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(AtomicFile, WritesNewAndReplacesOldWithNothingLeftBeside) {
  TempFolder t;
  fs::path file = t.path / "WZ42TEXT.001";
  std::string error;
  ASSERT_TRUE(wz::WriteFileAtomic(file.string(), Bytes("first"), &error)) << error;
  ASSERT_TRUE(wz::WriteFileAtomic(file.string(), Bytes("second, longer"), &error)) << error;
  EXPECT_EQ(Read(file), "second, longer");
  EXPECT_EQ(Names(t.path), std::vector<std::string>{"WZ42TEXT.001"});
}

// A hard link and a symbolic link under the name are replaced as entries:
// the file behind them keeps its bytes.
TEST(AtomicFile, NeverWritesThroughALink) {
  TempFolder t;
  fs::path outside = t.path / "outside";
  Put(outside, "keep me");
  for (bool hard : {true, false}) {
    fs::path name = t.path / (hard ? "HARD.MOD" : "SOFT.MOD");
    if (hard) fs::create_hard_link(outside, name);
    else fs::create_symlink(outside, name);
    std::string error;
    ASSERT_TRUE(wz::WriteFileAtomic(name.string(), Bytes("new"), &error)) << error;
    EXPECT_EQ(Read(outside), "keep me");
    EXPECT_EQ(Read(name), "new");
    EXPECT_FALSE(fs::is_symlink(name));
  }
}

TEST(AtomicFile, AbortAndUncommittedLeaveTheOldFile) {
  TempFolder t;
  fs::path file = t.path / "PIC.PCX";
  Put(file, "old");
  {
    // The block ends f's life with no commit call, so the checks behind it see what its destructor
    // leaves.
    wz::AtomicFile f;
    std::string error;
    ASSERT_TRUE(f.Open(file.string(), &error)) << error;
    ASSERT_TRUE(f.Write("partial", 7, &error)) << error;
    EXPECT_EQ(Read(file), "old");  // the final name is untouched while writing
  }
  EXPECT_EQ(Read(file), "old");
  EXPECT_EQ(Names(t.path), std::vector<std::string>{"PIC.PCX"});
}

TEST(AtomicFile, FailuresAreReportedAndLeaveNoFile) {
  TempFolder t;
  std::string error;
  EXPECT_FALSE(wz::WriteFileAtomic((t.path / "missing" / "X").string(), Bytes("x"), &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  // Appending an empty path leaves a trailing slash, so the target has no file name.
  EXPECT_FALSE(wz::WriteFileAtomic((t.path / "").string(), Bytes("x"), &error));
  if (geteuid() != 0) {  // root writes into a read-only folder anyway
    fs::permissions(t.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(wz::WriteFileAtomic((t.path / "RO").string(), Bytes("x"), &error));
    fs::permissions(t.path, fs::perms::owner_all);
  }
  // A folder under the name cannot be replaced by a file.
  fs::create_directory(t.path / "DIR");
  EXPECT_FALSE(wz::WriteFileAtomic((t.path / "DIR").string(), Bytes("x"), &error));
  EXPECT_TRUE(fs::is_directory(t.path / "DIR"));
  // One listing for all the refused writes above: neither X, RO nor a work file may remain.
  EXPECT_EQ(Names(t.path), std::vector<std::string>{"DIR"});
}

}  // namespace
