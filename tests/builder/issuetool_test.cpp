// The issue tool on issue files made here: from the provisional set built in
// the test, and from this test program's own executable (which links the
// build's issue tables) with the build's archive appended, as RU#42.EXE is
// made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "issue/issue_data.h"
#include "tests/builder/fixture.h"
#include "tools/issuetool/issuefile.h"

namespace {

using wz::test::ReadAll;
using wz::test::BuiltWorkspace;
using wz::test::Folded;
using wz::test::Workspace;
using wz::test::WriteAll;
namespace fs = std::filesystem;

TEST(IssueTool, ReadsBackEveryItemOfABuiltIssue) {
  BuiltWorkspace w;
  ASSERT_TRUE(w.Build());
  const wz::build::Content& c = w.read;
  const wz::build::Archive& a = w.archive;
  const std::string file = w.IssueFileBytes(std::string(3001, 'J'), 1234);
  const fs::path path = w.root() / "issue.bin";
  WriteAll(path, file);

  wz::issue::IssueFile f;
  std::string error;
  ASSERT_TRUE(wz::issue::OpenIssue(path.string(), f, error)) << error;
  EXPECT_EQ(f.tablesAt, 1234u);
  // The archive is the last part of the file, so its start is the file size less the archive's
  // length.
  EXPECT_EQ(f.archiveStart, file.size() - a.bytes.size());
  EXPECT_TRUE(wz::issue::Verify(f).empty());
  const std::vector<wz::issue::ItemRef> items = wz::issue::Items(f);
  ASSERT_EQ(items.size(), c.items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(c.items[i].source);
    const wz::issue::Decoded got = wz::issue::Decode(f, items[i].offset);
    // A fatal check, so the bytes of a failed decode are never compared.
    ASSERT_EQ(got.result, 0);
    EXPECT_EQ(got.bytes, c.items[i].bytes);
    EXPECT_EQ(items[i].size, a.sizes[i]);
    if (c.items[i].ascii) {
      EXPECT_EQ(wz::issue::ArticleUtf8(got.bytes), Folded(ReadAll(w.content() / c.items[i].source)));
    }
  }
  EXPECT_EQ(wz::issue::TitleUtf8(f.entries[2]), "Beköszöntő");

  // A damaged stream and a broken chain are found.
  std::string damaged = file;
  // Item offsets count from the start of the archive, so the archive's own start is added first.
  // XOR with a nonzero value is certain to change the byte. Headers and tables stay intact, which
  // is why opening must still succeed and only Verify complains.
  damaged[file.size() - a.bytes.size() + items[1].offset + 5] ^= 0x5A;
  WriteAll(path, damaged);
  ASSERT_TRUE(wz::issue::OpenIssue(path.string(), f, error)) << error;
  EXPECT_FALSE(wz::issue::Verify(f).empty());
}

TEST(IssueTool, DamagedFilesGiveMessagesNotCrashes) {
  BuiltWorkspace w;
  ASSERT_TRUE(w.Build());
  // An ELF header that lies.
  const std::string file = w.IssueFileBytes("\x7F" "ELF" + std::string(996, '\x02'), 1000);
  const fs::path path = w.root() / "issue.bin";
  // A fixed seed makes every run damage the same bytes, so a failing round can be repeated. The
  // unsigned arithmetic wraps by definition.
  uint32_t state = 12345;
  int refused = 0, problems = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bad = file;
    // One to five bytes are overwritten per round, all at offset 1000 or later, so the lying ELF
    // header survives in every round.
    for (int k = 0; k < 1 + round % 5; ++k) {
      state = state * 1103515245u + 12345u;
      const size_t at = 1000 + (state >> 4) % (bad.size() - 1000);
      bad[at] = static_cast<char>(state >> 24);
    }
    // Every seventh round also loses its tail: round 7 drops 7 bytes, round 294 drops 294, and
    // round 0 drops none.
    if (round % 7 == 0) bad.resize(bad.size() - round);
    WriteAll(path, bad);
    wz::issue::IssueFile f;
    std::string error;
    // A refusal must come with a message. The file is then skipped, since only an opened issue may
    // go on to Verify and Decode.
    if (!wz::issue::OpenIssue(path.string(), f, error)) {
      EXPECT_FALSE(error.empty());
      ++refused;
      continue;
    }
    // Adds one per damaged file, however many problems Verify lists.
    problems += !wz::issue::Verify(f).empty();
    // The results are ignored on purpose: decoding has only to return, even for items Verify has
    // just complained about.
    for (const wz::issue::ItemRef& r : wz::issue::Items(f)) wz::issue::Decode(f, r.offset);
  }
  EXPECT_GT(refused + problems, 0);
}

class BuiltIssue : public ::testing::Test {
 protected:
  // The assertion is fatal, so a missing archive stops the test before its body runs. Tests may
  // overwrite the file, because SetUp writes it anew for each one.
  void SetUp() override {
    // On Linux this link names the running binary, so the bytes read are those of the program that
    // also holds IssueTables in memory.
    exe_ = ReadAll("/proc/self/exe");
    archive_ = ReadAll(fs::path(WZ_ISSUE_DIR) / "archive.bin");
    ASSERT_FALSE(archive_.empty());
    file_ = w_.root() / "RU#42.EXE";
    WriteAll(file_, exe_ + archive_);
  }
  // Returns the tool's exit status, which the tests expect to be 0 for success, 1 for a file or
  // item that is refused and 2 for wrong usage.
  static int Run(const std::string& args, std::string* output = nullptr) {
    return wz::test::RunCommand(std::string(WZISSUE) + " " + args, output);
  }
  std::string Quoted(const fs::path& p) const { return "'" + p.string() + "'"; }
  Workspace w_;
  std::string exe_, archive_;
  fs::path file_;
};

TEST_F(BuiltIssue, FindsTheTablesTheReaderUsesAndVerifies) {
  wz::issue::IssueFile f;
  std::string error;
  ASSERT_TRUE(wz::issue::OpenIssue(file_.string(), f, error)) << error;
  EXPECT_EQ(f.executableSize, static_cast<int64_t>(exe_.size()));
  // Compares the tables in the file with the copy this process has loaded. They can match only
  // while the loader changes nothing in them, as it would if they held relocated pointers.
  EXPECT_EQ(0, std::memcmp(f.bytes.data() + f.tablesAt, &IssueTables, sizeof IssueTables));
  const std::vector<std::string> problems = wz::issue::Verify(f);
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

// The configured content, read again: every item of the issue file is its
// source, byte for byte (articles: the UTF-8 source, with the capitals code
// page 437 lacks folded).
TEST_F(BuiltIssue, EveryItemIsItsSource) {
  wz::build::Content c;
  wz::build::Diagnostics d;
  ASSERT_TRUE(wz::build::ReadContent(wz::test::IssueSourceOptions(), c, d));
  wz::issue::IssueFile f;
  std::string error;
  ASSERT_TRUE(wz::issue::OpenIssue(file_.string(), f, error)) << error;
  const std::vector<wz::issue::ItemRef> items = wz::issue::Items(f);
  ASSERT_EQ(items.size(), c.items.size());
  // Indexed by the number of a fixed item, so the order here must follow that numbering.
  const char* const fixedSources[] = {"title.pcx", "tunes/intro.mod", "tunes/tune1.mod", "tunes/tune2.mod", "intro.cel"};
  for (size_t i = 0; i < items.size(); ++i) {
    const wz::build::Item& it = c.items[i];
    SCOPED_TRACE(it.source);
    const wz::issue::Decoded got = wz::issue::Decode(f, items[i].offset);
    ASSERT_EQ(got.result, 0);
    const std::string bytes(got.bytes.begin(), got.bytes.end());
    // Fixed items are sorted out first because their numbers run separately from those of articles
    // and pictures. Number 2, for example, is tunes/tune1.mod, read from the tune folder.
    if (items[i].fixed) {
      EXPECT_EQ(it.source, fixedSources[items[i].number]);
      const char* dir = items[i].number == 0 ? WZ_PICTURE_DIR : items[i].number == 4 ? WZ_VISUAL_DIR : WZ_TUNE_DIR;
      EXPECT_EQ(bytes, ReadAll(fs::path(dir) / it.source));
    } else if (items[i].kind == 1) {
      EXPECT_EQ(wz::issue::ArticleUtf8(got.bytes), Folded(ReadAll(fs::path(WZ_ISSUE_CONTENT) / it.source)));
    } else {
      EXPECT_EQ(bytes, ReadAll(fs::path(WZ_PICTURE_DIR) / it.source));
    }
  }
}

TEST_F(BuiltIssue, ExtractsEveryItemAsTheBuilderMadeIt) {
  const fs::path out = w_.root() / "out";
  std::string log;
  ASSERT_EQ(Run("extract " + Quoted(file_) + " --all -o " + Quoted(out) + " --utf8 --png", &log), 0) << log;
  wz::issue::IssueFile f;
  std::string error;
  ASSERT_TRUE(wz::issue::OpenIssue(file_.string(), f, error)) << error;
  const std::vector<wz::issue::ItemRef> items = wz::issue::Items(f);
  for (size_t i = 0; i < items.size(); ++i) {
    char source[48];
    // The builder's copies are named by position in the archive and by coding: item 0, if ASCII,
    // is items/000-a.bin.
    std::snprintf(source, sizeof source, "items/%03zu-%c.bin", i, items[i].ascii ? 'a' : 'b');
    char name[48];
    if (items[i].fixed) {
      std::snprintf(name, sizeof name, "%s", wz::issue::FixedFileName(items[i].number));
    } else {
      std::snprintf(name, sizeof name, "item-%03d.%s", items[i].number, items[i].kind == 1 ? "txt" : "pcx");
    }
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(out / name));
    EXPECT_EQ(ReadAll(out / name), ReadAll(fs::path(WZ_ISSUE_DIR) / source));
    if (!items[i].fixed && items[i].kind == 2) {
      // The first eight characters are the name without its extension, "item-" and three digits,
      // as in item-074.
      EXPECT_TRUE(fs::exists(out / (std::string(name, 8) + ".png")));
    }
    if (!items[i].fixed && items[i].kind == 1) {
      EXPECT_TRUE(fs::exists(out / (std::string(name, 8) + ".utf8.txt")));
    }
  }
  EXPECT_TRUE(fs::exists(out / "fixed-4-intro.png"));
  EXPECT_TRUE(fs::exists(out / "fixed-0-title.png"));

  // One item, by page and entry, and a row without an item.
  const fs::path one = w_.root() / "one";
  // An item number is page * 36 + entry, so 74 is page 2, entry 2. This needs items[0] to be an
  // article or picture, not a fixed item.
  ASSERT_EQ(Run("extract " + Quoted(file_) + " " + std::to_string(items[0].number / 36) + " " +
                std::to_string(items[0].number % 36) + " -o " + Quoted(one)), 0);
  // Without --utf8 and --png no converted copies are written, so exactly one file is expected.
  EXPECT_EQ(std::distance(fs::directory_iterator(one), fs::directory_iterator{}), 1);
  EXPECT_EQ(Run("extract " + Quoted(file_) + " 0 0 -o " + Quoted(one), &log), 1);
  EXPECT_NE(log.find("without an item"), std::string::npos) << log;
}

TEST_F(BuiltIssue, ListsAndVerifiesFromTheCommandLine) {
  std::string out;
  ASSERT_EQ(Run("list " + Quoted(file_), &out), 0) << out;
  EXPECT_NE(out.find("fixed 4  intro picture"), std::string::npos) << out;
  EXPECT_NE(out.find("   0     0 heading  \" "), std::string::npos) << out;
  ASSERT_EQ(Run("verify " + Quoted(file_), &out), 0) << out;
  EXPECT_NE(out.find(": OK"), std::string::npos);
  // An unknown command and page 9 both count as wrong usage, status 2, whereas an existing row
  // without an item gives 1.
  EXPECT_EQ(Run("frobnicate " + Quoted(file_)), 2);
  EXPECT_EQ(Run("extract " + Quoted(file_) + " 9 0"), 2);
}

TEST_F(BuiltIssue, RefusesFilesThatAreNotWholeIssues) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // A program-header offset no file can reach: the sizes saturate instead of
  // overflowing, and the file counts as cut inside its executable.
  std::string lying = exe_;
  // In a 64-bit ELF header the eight bytes at 0x20 are the program-header offset. Read as
  // little-endian they give 0x7FFFFFFFFFFFFFFF, the largest signed 64-bit value, so adding
  // anything to it would overflow.
  lying.replace(0x20, 8, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8);
  const Case cases[] = {
      {"not an issue", std::string(50000, 'x'), "not an issue file"},
      {"a header claiming an impossible size", lying + archive_, "truncated: "},
      {"the executable alone", exe_, "truncated: " + std::to_string(archive_.size()) + " bytes missing"},
      {"truncated", exe_ + archive_.substr(0, archive_.size() - 1), "truncated: 1 bytes missing at the end"},
      {"bytes appended", exe_ + archive_ + "1234567", "7 bytes appended behind the archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(file_, c.bytes);
    for (const char* command : {"list", "verify", "extract"}) {
      std::string out;
      // Only extract begins with 'e', and only it needs the item selection and output folder. Each
      // command must refuse the file with the same message.
      EXPECT_EQ(Run(std::string(command) + " " + Quoted(file_) + (command[0] == 'e' ? " --all -o " + Quoted(w_.root() / "x") : ""), &out), 1);
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
  }
  // A file that cannot be opened is status 1 like a bad issue, not a usage error.
  EXPECT_EQ(Run("verify " + Quoted(w_.root() / "missing")), 1);
}

// Checks the finished file in the build folder instead of one assembled by the fixture, so it is
// skipped when that file has not been made.
TEST(IssueTool, VerifiesTheBuiltIssueFile) {
  const fs::path issue = fs::path(WZ_ISSUE_DIR) / "RU#42.EXE";
  if (!fs::exists(issue)) GTEST_SKIP() << "RU#42.EXE is made by the default build target";
  wz::issue::IssueFile f;
  std::string error;
  ASSERT_TRUE(wz::issue::OpenIssue(issue.string(), f, error)) << error;
  const std::vector<std::string> problems = wz::issue::Verify(f);
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

}  // namespace
