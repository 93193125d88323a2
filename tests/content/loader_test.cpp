// The item loader over a small in-memory DOS: an issue file of a stand-in
// executable and an archive of test items, and files that can be made to
// fail (missing issue file, uncreatable output, read error, full disk).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "platform/dos.h"
#include "content/quit.h"
#include "tools/implode/implode.h"

namespace {

// The definitions of the dos functions, the issue tables and the quit calls below are the ones the
// item loader runs against here, so the file calls it makes land in the global g. A test builds an
// issue file with MakeIssue, sets failure switches in g if it wants them, calls LoadItemToBuffer
// or ExtractItemToFile, and compares the buffer, the files and the recorded calls. SetUp has to
// run before each case, since g, the program state and ItemBuffer are shared. A quit reaches the
// test as a thrown QuitCalled.
constexpr uint32_t kArchiveLength = 400000;

struct QuitCalled {};

IssueTableBlock MakeTables() {
  IssueTableBlock t{};
  // The table holds the length negated, so that adding it to the file size gives the start of the
  // archive. For 400000 the value is 0xFFF9E580, stored low byte first as 80 E5 F9 FF.
  const uint32_t v = static_cast<uint32_t>(-static_cast<int32_t>(kArchiveLength));
  for (int i = 0; i < 4; ++i) t.archiveLength[i] = static_cast<uint8_t>(v >> (8 * i));
  return t;
}

// ---- the in-memory DOS ----
struct OpenFileState {
  std::string name;
  int64_t position = 0;
  bool writable = false;
};
// A handle refers to its file by name and the bytes live in files, so what is written through one
// handle is what a later open of that name reads. Assigning a fresh FakeDos clears the files, the
// handles, the failure switches and the call records together.
struct FakeDos {
  std::map<std::string, std::vector<uint8_t>> files;
  std::map<uint16_t, OpenFileState> handles;
  // DOS gives a program handles 0 to 4 already open, so the first file opened gets 5.
  uint16_t nextHandle = 5;
  // Counts down to 0 and stays there, so after the first read error all later reads fail too; -1
  // is never counted and means no error.
  int readsBeforeError = -1;     // a read error after this many good reads
  int64_t freeSpace = -1;        // bytes the disk still takes; -1 = no limit
  bool createFails = false;
  std::vector<uint16_t> readRequests;
  std::vector<uint16_t> writeCalls;
  int closes = 0;
};
FakeDos g;

std::string Name(const uint8_t* n) { return reinterpret_cast<const char*>(n); }

}  // namespace

const IssueTableBlock IssueTables = MakeTables();
// Nine characters and the closing zero fill the ten bytes exactly.
const uint8_t IssueFileName[10] = "RU#42.EXE";

// The failure record as the real way out keeps it, then the throw.
ProgramState<QuitState> QuitGlobals;
[[noreturn]] void Quit() { throw QuitCalled{}; }
// A full 8.3 name such as WZ42TEXT.005 takes up all 12 bytes that strncpy copies, and then no
// closing zero is written. The string comparison in the failure test therefore needs the byte
// after them to be zero already. bytesDone is not touched here, so its value comes from elsewhere.
[[noreturn]] void QuitItemFailed(QuitCause cause, uint32_t itemOffset, const uint8_t* fileName, uint16_t code) {
  QuitFailure.cause = cause;
  QuitFailure.hasItem = 1;
  QuitFailure.itemOffset = itemOffset;
  QuitFailure.code = code;
  std::strncpy(reinterpret_cast<char*>(QuitFailure.fileName), reinterpret_cast<const char*>(fileName), 12);
  throw QuitCalled{};
}

namespace dos {
// Error 2 is the DOS code for a file that was not found. The test for a failed open expects the
// same number in the failure record.
Result OpenFile(const uint8_t* name, uint8_t) {
  if (!g.files.count(Name(name))) return {true, 2};
  g.handles[g.nextHandle] = {Name(name), 0, false};
  return {false, g.nextHandle++};
}
Result CreateFile(const uint8_t* name, uint16_t attribute) {
  EXPECT_EQ(attribute, 0x20);
  // The refusal comes before the clear, so a file of the same name keeps its bytes when creation
  // fails. On success an existing file is emptied, as DOS does it.
  if (g.createFails) return {true, 5};
  g.files[Name(name)].clear();
  g.handles[g.nextHandle] = {Name(name), 0, true};
  return {false, g.nextHandle++};
}
Result CloseFile(uint16_t handle) {
  // Closing a handle twice gives error 6, the DOS code for an invalid handle, and does not count
  // in closes.
  if (!g.handles.erase(handle)) return {true, 6};
  ++g.closes;
  return {};
}
Result ReadFile(uint16_t handle, uint8_t* buffer, uint16_t count) {
  // Recorded before the error check, so a read that fails is in the list as well.
  g.readRequests.push_back(count);
  if (g.readsBeforeError == 0) return {true, 5};
  if (g.readsBeforeError > 0) --g.readsBeforeError;
  OpenFileState& f = g.handles.at(handle);
  const std::vector<uint8_t>& data = g.files[f.name];
  int64_t n = 0;
  // A position at or behind the end, or before the start, reads 0 bytes without an error. That is
  // how DOS reports the end of a file, and it lets an item offset behind the end fail in explode
  // and not in the read.
  if (f.position >= 0 && f.position < static_cast<int64_t>(data.size())) {
    n = std::min<int64_t>(count, static_cast<int64_t>(data.size()) - f.position);
    std::memcpy(buffer, data.data() + f.position, static_cast<size_t>(n));
  }
  f.position += n;
  return {false, static_cast<uint16_t>(n)};
}
Result WriteFile(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  g.writeCalls.push_back(count);
  OpenFileState& f = g.handles.at(handle);
  uint16_t n = count;
  // A full disk is no DOS error: the call succeeds with a smaller count, which the caller has to
  // compare. With 10000 bytes free, chunks of 4096, 4096 and 4096 are taken as 4096, 4096 and
  // 1808.
  if (g.freeSpace >= 0) {
    n = static_cast<uint16_t>(std::min<int64_t>(n, g.freeSpace));
    g.freeSpace -= n;
  }
  std::vector<uint8_t>& data = g.files[f.name];
  // Whatever lies behind the write position is dropped before the new bytes are added, so a write
  // of 0 bytes cuts the file at that position.
  data.resize(static_cast<size_t>(f.position));
  data.insert(data.end(), buffer, buffer + n);
  f.position += n;
  return {false, n};
}
Result DeleteFile(const uint8_t* name) {
  // The loader has to close the output file before removing it; a delete with the handle still
  // open fails the test here.
  for (const auto& [handle, f] : g.handles) EXPECT_NE(f.name, Name(name)) << "deleted while open";
  if (!g.files.erase(Name(name))) return {true, 2};
  return {};
}
SeekResult MoveFilePointer(uint16_t handle, uint8_t method, int32_t distance) {
  OpenFileState& f = g.handles.at(handle);
  const int64_t size = static_cast<int64_t>(g.files[f.name].size());
  // Method 0 counts from the start, 1 from the current position and anything else from the end. In
  // an issue file of 401000 bytes, a distance of -400000 from the end gives position 1000, the
  // first byte of the archive.
  const int64_t base = method == 0 ? 0 : method == 1 ? f.position : size;
  f.position = base + distance;
  return {false, 0, static_cast<uint32_t>(f.position)};
}
}  // namespace dos

namespace {

// The same seed gives the same bytes on every run. Text draws from the 24 bytes of the literal, in
// which the ö takes two in UTF-8; a different source encoding or a changed literal needs another
// divisor. The other kind is random bytes, which hardly compress.
std::vector<uint8_t> Data(size_t n, uint32_t seed, bool text) {
  std::vector<uint8_t> d(n);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) {
    d[i] = text ? static_cast<uint8_t>("abc def\r\nmagyar szöveg "[rng() % 24]) : static_cast<uint8_t>(rng() >> 7);
  }
  return d;
}

std::vector<uint8_t> Stream(const std::vector<uint8_t>& d, bool ascii) {
  return wz::Implode(d.data(), d.size(), ascii ? wz::LiteralCoding::kAscii : wz::LiteralCoding::kBinary, 6);
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = FakeDos{};
    ResetAllProgramState();
    // The fill comes last, so the loader finds 0xAA everywhere whatever the reset leaves behind. A
    // byte still 0xAA outside the item then shows that nothing was written there.
    std::memset(ItemBuffer, 0xAA, sizeof ItemBuffer);
  }
  // The issue file: a stand-in executable, then the archive of the given
  // streams back to back, padded to the stored length unless last is set
  // (then the final stream ends at the end of the file).
  std::vector<uint32_t> MakeIssue(const std::vector<std::vector<uint8_t>>& streams, bool last = false) {
    std::vector<uint8_t> archive;
    std::vector<uint32_t> offsets;
    for (const auto& s : streams) {
      offsets.push_back(static_cast<uint32_t>(archive.size()));
      archive.insert(archive.end(), s.begin(), s.end());
    }
    EXPECT_LE(archive.size(), kArchiveLength);
    // The 1000 bytes in front put archive offset 0 at file position 1000, hence the 1000 + o in
    // the failure cases.
    std::vector<uint8_t> file(1000, 0x4D);
    if (last) {
      // Move everything to the end of the archive area.
      std::vector<uint8_t> pad(kArchiveLength - archive.size(), 0x77);
      // The offsets move with the streams: 65000 bytes of streams get 335000 bytes in front, and
      // the first one then starts at 335000.
      for (uint32_t& o : offsets) o += static_cast<uint32_t>(pad.size());
      archive.insert(archive.begin(), pad.begin(), pad.end());
    } else {
      archive.resize(kArchiveLength, 0x77);
    }
    file.insert(file.end(), archive.begin(), archive.end());
    g.files["RU#42.EXE"] = file;
    return offsets;
  }
  // The last call carries the rest and is expected even when the rest is 0: 40000 bytes are nine
  // calls of 4096 and one of 3136, while 8192 bytes are 4096, 4096 and 0.
  static void ExpectChunks(const std::vector<uint16_t>& calls, size_t n) {
    std::vector<uint16_t> want(n / 4096, 4096);
    want.push_back(static_cast<uint16_t>(n % 4096));
    EXPECT_EQ(calls, want);
  }
};

const uint8_t kOut[] = "WZ42TEXT.005";

TEST_F(LoaderTest, LoadsAndExtractsItemsOfTheEdgeLengths) {
  struct Case {
    size_t length;
    bool ascii;
  };
  // The lengths sit around the 4096-byte chunk: nothing, one byte, exactly one chunk, one byte
  // more, two chunks. The last, 65005, is the longest item that fits with two bytes in front and
  // the end mark behind.
  const Case cases[] = {{0, true}, {1, false}, {4096, false}, {4097, true}, {8192, true}, {40000, false}, {65005, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SetUp();
    const std::vector<uint8_t> d = Data(c.length, static_cast<uint32_t>(c.length), c.ascii);
    // Ten loose bytes in front put the tested item at offset 10, so a loader that ignores the
    // offset fails. The stream behind it must not leak into the result, although the last
    // 2048-byte read may run into it.
    const std::vector<uint32_t> at = MakeIssue({Data(10, 1, false), Stream(d, c.ascii), Stream(Data(300, 2, true), true)});
    ASSERT_NO_THROW(LoadItemToBuffer(at[1]));
    EXPECT_EQ(LoadedLength, c.length);
    EXPECT_EQ(ItemBuffer[0], 0xAA);
    EXPECT_EQ(ItemBuffer[1], 0xAA);
    EXPECT_TRUE(std::equal(d.begin(), d.end(), ItemBuffer + 2));
    EXPECT_EQ(ItemBuffer[c.length + 2], 0xFF);
    if (c.length + 3 < sizeof ItemBuffer) {
      EXPECT_EQ(ItemBuffer[c.length + 3], 0xAA);
    }
    for (uint16_t r : g.readRequests) EXPECT_EQ(r, 2048);
    EXPECT_TRUE(g.handles.empty());

    g.writeCalls.clear();
    ASSERT_NO_THROW(ExtractItemToFile(at[1], kOut));
    EXPECT_EQ(g.files["WZ42TEXT.005"], d);
    ExpectChunks(g.writeCalls, c.length);  // the empty item: one call with 0
    EXPECT_TRUE(g.handles.empty());
  }
}

TEST_F(LoaderTest, ItemOf65005BytesPutsTheEndMarkOnTheLastIndex) {
  const std::vector<uint8_t> d = Data(65005, 9, false);
  const std::vector<uint32_t> at = MakeIssue({Stream(d, false)});
  LoadItemToBuffer(at[0]);
  EXPECT_EQ(LoadedLength, 65005);
  EXPECT_EQ(ItemBuffer[65007], 0xFF);
}

TEST_F(LoaderTest, ItemTooLongForTheBufferQuitsWithoutWritingBeyondIt) {
  // 65006 is one byte too many: its end mark would fall on index 65008. 65536 and 70000 would wrap
  // to 0 and 4464 in 16 bits, so a length check on a wrapped sum would let them through.
  for (size_t n : {65006u, 65536u, 70000u}) {
    SCOPED_TRACE(n);
    SetUp();
    const std::vector<uint8_t> d = Data(n, 3, false);
    const std::vector<uint32_t> at = MakeIssue({Stream(d, false)});
    EXPECT_THROW(LoadItemToBuffer(at[0]), QuitCalled);
    // Whole chunks only: the 16 chunks of 4,096 bytes that fit are stored.
    EXPECT_EQ(LoadedLength, 61440);
    // 61440 bytes are 15 chunks, stored at indices 2 to 61441. The end mark follows directly even
    // though the load quits, and the byte after it keeps its fill.
    EXPECT_EQ(ItemBuffer[61442], 0xFF);
    EXPECT_EQ(ItemBuffer[61443], 0xAA);
  }
}

TEST_F(LoaderTest, ExtractingTwiceReplacesTheFile) {
  const std::vector<uint8_t> d = Data(5000, 4, true);
  const std::vector<uint32_t> at = MakeIssue({Stream(d, true)});
  g.files["WZ42TEXT.005"] = Data(20000, 5, false);  // an older, longer file
  ExtractItemToFile(at[0], kOut);
  ExtractItemToFile(at[0], kOut);
  EXPECT_EQ(g.files["WZ42TEXT.005"], d);
  // Each extraction closes two handles, the issue file's and the output's.
  EXPECT_EQ(g.closes, 4);
}

TEST_F(LoaderTest, TheLastItemIsReadToTheEndOfTheFile) {
  const std::vector<uint8_t> d = Data(64800, 6, false);
  const std::vector<uint32_t> at = MakeIssue({Stream(Data(100, 7, true), true), Stream(d, false)}, true);
  LoadItemToBuffer(at[1]);
  EXPECT_EQ(LoadedLength, 64800);
  EXPECT_EQ(0, std::memcmp(ItemBuffer + 2, d.data(), d.size()));
  // The loader asks for a full 2048 bytes even where fewer are left, and has to accept the short
  // read.
  EXPECT_EQ(g.readRequests.back(), 2048);
}

// Every failure ends in Quit with the failure recorded: what failed, the
// file, the item, the DOS error or explode's result. A file being extracted
// is removed, so that no cut-short file is left looking whole.
TEST_F(LoaderTest, FailuresEndInQuitWithTheirRecord) {
  const std::vector<uint8_t> d = Data(20000, 8, false);
  struct Case {
    const char* what;
    // Runs after the issue file is built and may change its bytes or the offset. A plain function
    // pointer takes no captures, so the cases reach the DOS only through the global g.
    void (*arrange)(std::vector<uint8_t>& issue, uint32_t& offset);
    bool extract;
    QuitCause cause;
    uint16_t code;
    const char* file;
    uint32_t bytesDone;
  };
  // The cut-short case copies the first 100 bytes of the stream to archive offset 399900, where
  // the file ends after them. With 19999 bytes free, four chunks take 16384 and the last one, of
  // 3616 bytes, is accepted but for one byte. A full disk has code 0 because DOS reports no error
  // for it.
  const Case cases[] = {
      {"bad literal-coding byte", [](std::vector<uint8_t>& f, uint32_t& o) { f[1000 + o] = 2; }, false,
       kQuitExplode, 2, "RU#42.EXE", 0},
      {"bad dictionary byte", [](std::vector<uint8_t>& f, uint32_t& o) { f[1000 + o + 1] = 7; }, false,
       kQuitExplode, 1, "RU#42.EXE", 0},
      {"offset behind the end of the file", [](std::vector<uint8_t>&, uint32_t& o) { o = kArchiveLength + 10; }, false,
       kQuitExplode, 3, "RU#42.EXE", 0},
      {"stream cut short by the end of the file",
       [](std::vector<uint8_t>& f, uint32_t& o) { o = kArchiveLength - 100; std::memcpy(&f[1000 + o], &f[1000], 100); },
       false, kQuitExplode, 4, "RU#42.EXE", 0},
      {"no issue file", [](std::vector<uint8_t>&, uint32_t&) { g.files.erase("RU#42.EXE"); }, false,
       kQuitIssueOpen, 2, "RU#42.EXE", 0},
      {"read error", [](std::vector<uint8_t>&, uint32_t&) { g.readsBeforeError = 1; }, false,
       kQuitIssueRead, 5, "RU#42.EXE", 0},
      {"bad literal-coding byte, extracting", [](std::vector<uint8_t>& f, uint32_t& o) { f[1000 + o] = 2; }, true,
       kQuitExplode, 2, "RU#42.EXE", 0},
      {"read error, extracting", [](std::vector<uint8_t>&, uint32_t&) { g.readsBeforeError = 3; }, true,
       kQuitIssueRead, 5, "RU#42.EXE", 0},
      {"output file cannot be created", [](std::vector<uint8_t>&, uint32_t&) { g.createFails = true; }, true,
       kQuitCreate, 5, "WZ42TEXT.005", 0},
      {"disk full", [](std::vector<uint8_t>&, uint32_t&) { g.freeSpace = 10000; }, true,
       kQuitWrite, 0, "WZ42TEXT.005", 10000},
      {"disk full on the last bytes", [](std::vector<uint8_t>&, uint32_t&) { g.freeSpace = 19999; }, true,
       kQuitWrite, 0, "WZ42TEXT.005", 19999},
      {"damaged stream while extracting", [](std::vector<uint8_t>& f, uint32_t& o) { f[1000 + o + 1] = 9; }, true,
       kQuitExplode, 1, "RU#42.EXE", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    uint32_t offset = MakeIssue({Stream(d, false)})[0];
    std::vector<uint8_t>& file = g.files["RU#42.EXE"];
    c.arrange(file, offset);
    if (c.extract) {
      // The old file makes the two outcomes differ: a refused creation leaves these 30000 bytes,
      // while a creation that succeeded has already emptied the file, which must then be gone.
      const std::vector<uint8_t> earlier = Data(30000, 5, false);  // an earlier save of the same name
      g.files["WZ42TEXT.005"] = earlier;
      EXPECT_THROW(ExtractItemToFile(offset, kOut), QuitCalled);
      // No part of a created file stays behind, and its handle is closed;
      // the issue file's handle is left to DOS. A file that could not be
      // created keeps its earlier bytes.
      if (g.createFails) {
        EXPECT_EQ(g.files["WZ42TEXT.005"], earlier);
      } else {
        EXPECT_EQ(g.files.count("WZ42TEXT.005"), 0u);
      }
      for (const auto& [handle, f] : g.handles) EXPECT_EQ(f.name, "RU#42.EXE");
      EXPECT_EQ(OutputName, nullptr);
    } else {
      EXPECT_THROW(LoadItemToBuffer(offset), QuitCalled);
    }
    EXPECT_EQ(QuitFailure.cause, c.cause);
    EXPECT_EQ(QuitFailure.code, c.code);
    EXPECT_STREQ(reinterpret_cast<const char*>(QuitFailure.fileName), c.file);
    EXPECT_EQ(QuitFailure.hasItem, 1);
    EXPECT_EQ(QuitFailure.itemOffset, offset);
    EXPECT_EQ(QuitFailure.bytesDone, c.bytesDone);
  }
}

TEST(IssueTables, AccessorsReadTheStoredFields) {
  EXPECT_EQ(ArchiveLengthValue(), -static_cast<int32_t>(kArchiveLength));
  EXPECT_EQ(&EntryOf(6, 35), &MenuTable[6][35]);
  // A menu row is 36 entries of 42 bytes, 1512 in all, so entry 5 of row 2 lies 3024 + 210 = 3234
  // bytes into the block. This also pins the menu table to the very start of the block. The
  // position counts entries alone: 6 * 36 + 35 = 251.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&EntryOf(2, 5)) - reinterpret_cast<const uint8_t*>(&IssueTables),
            2 * 1512 + 5 * 42);
  EXPECT_EQ(TablePosition(6, 35), 251);
}

}  // namespace
