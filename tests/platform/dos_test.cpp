// DOS: files, conventional memory and its MCB chain, console output, exit.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <cstring>
#include <fstream>

#include "platform/dos.h"
#include "platform/vga.h"
#include "tests/platform/machine_fixture.h"

namespace {

using DosTest = MachineTest;

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DosTest, CreateTruncatesAndHandlesStartAtFive) {
  WriteHostFile(dir_ + "/RU#42_1.MOD", "old contents");
  dos::Result h = dos::CreateFile(DosName("RU#42_1.MOD"), 0x20);
  ASSERT_FALSE(h.carry);
  EXPECT_EQ(h.value, 5);
  const uint8_t data[] = {1, 2, 3};
  dos::Result w = dos::WriteFile(h.value, data, 3);
  EXPECT_FALSE(w.carry);
  EXPECT_EQ(w.value, 3);
  ASSERT_EQ(pc::OpenHandles().size(), 1u);
  EXPECT_EQ(pc::OpenHandles()[0].name, "RU#42_1.MOD");
  EXPECT_FALSE(dos::CloseFile(h.value).carry);
  EXPECT_EQ(ReadHostFile(dir_ + "/RU#42_1.MOD"), std::string("\1\2\3"));
  EXPECT_TRUE(pc::OpenHandles().empty());
}

TEST_F(DosTest, ReadsComeShortAtTheEndAndSeeksFollowDos) {
  WriteHostFile(dir_ + "/RU#42.EXE", "0123456789");
  dos::Result h = dos::OpenFile(DosName("RU#42.EXE"), 0);
  ASSERT_FALSE(h.carry);
  uint8_t buf[16] = {};
  // Seek from the end by a negative distance, then read past the end.
  dos::SeekResult s = dos::MoveFilePointer(h.value, 2, -4);
  EXPECT_FALSE(s.carry);
  EXPECT_EQ(s.position, 6u);
  dos::Result r = dos::ReadFile(h.value, buf, 8);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.value, 4);
  EXPECT_EQ(std::memcmp(buf, "6789", 4), 0);
  r = dos::ReadFile(h.value, buf, 8);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.value, 0);
  // From the current position, and past the end: allowed.
  s = dos::MoveFilePointer(h.value, 1, -9);
  EXPECT_EQ(s.position, 1u);
  s = dos::MoveFilePointer(h.value, 0, 100);
  EXPECT_EQ(s.position, 100u);
  EXPECT_EQ(dos::ReadFile(h.value, buf, 8).value, 0);
  // Before the start: the seek succeeds, the read fails.
  s = dos::MoveFilePointer(h.value, 2, -11);
  EXPECT_FALSE(s.carry);
  EXPECT_EQ(s.position, 0xFFFFFFFFu);
  EXPECT_TRUE(dos::ReadFile(h.value, buf, 1).carry);
  // A bad method and a bad handle.
  s = dos::MoveFilePointer(h.value, 3, 0);
  EXPECT_TRUE(s.carry);
  EXPECT_EQ(s.error, 0x01);
  EXPECT_FALSE(dos::CloseFile(h.value).carry);
  s = dos::MoveFilePointer(h.value, 0, 0);
  EXPECT_TRUE(s.carry);
  EXPECT_EQ(s.error, 0x06);
}

TEST_F(DosTest, ErrorCodes) {
  WriteHostFile(dir_ + "/THERE.TXT", "x");
  uint8_t buf[4];
  struct Case { const char* what; dos::Result r; uint16_t error; } cases[] = {
      {"missing file", dos::OpenFile(DosName("MISSING.TXT"), 0), 0x02},
      {"path in the name", dos::OpenFile(DosName("SUB\\THERE.TXT"), 0), 0x03},
      {"invalid name", dos::CreateFile(DosName("BAD*NAME"), 0x20), 0x03},
      {"invalid handle close", dos::CloseFile(7), 0x06},
      {"invalid handle read", dos::ReadFile(2, buf, 4), 0x06},
      {"invalid handle write", dos::WriteFile(19, buf, 4), 0x06},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.r.carry) << c.what;
    EXPECT_EQ(c.r.value, c.error) << c.what;
  }
  // Writing a file opened for reading is refused.
  dos::Result h = dos::OpenFile(DosName("there.txt"), 0);  // case-blind match
  ASSERT_FALSE(h.carry);
  dos::Result w = dos::WriteFile(h.value, buf, 1);
  EXPECT_TRUE(w.carry);
  EXPECT_EQ(w.value, 0x05);
  // Handles 5 to 19: the 16th open file is one too many.
  for (int i = 1; i < 15; ++i) ASSERT_FALSE(dos::OpenFile(DosName("THERE.TXT"), 0).carry) << i;
  dos::Result tooMany = dos::OpenFile(DosName("THERE.TXT"), 0);
  EXPECT_TRUE(tooMany.carry);
  EXPECT_EQ(tooMany.value, 0x04);
}

// Whatever name the program passes, create, open and delete act on files of
// the current directory only: no separators, no "..", no drive letters, and
// no link of the folder is followed out of it when writing.
TEST_F(DosTest, NamesNeverLeaveTheCurrentDirectory) {
  const std::string outside = dir_ + "-outside";
  std::filesystem::create_directories(outside);
  WriteHostFile(outside + "/SECRET.TXT", "keep");
  std::filesystem::create_directories(dir_ + "/SUB");
  const char* const names[] = {
      "../SECRET.TXT", "..\\SECRET.TXT", "..", ".", "/tmp/X.TXT", "\\X.TXT", "SUB/X.TXT", "SUB\\X.TXT",
      "C:X.TXT", "C:\\X.TXT", "A:", "SUB", "", " X.TXT", "X.TXT.TXT", "LONGNAME9.TXT", "X.TEXT",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(dos::CreateFile(DosName(name), 0x20).carry);
    EXPECT_TRUE(dos::OpenFile(DosName(name), 0).carry);
    EXPECT_TRUE(dos::OpenFile(DosName(name), 2).carry);
    EXPECT_TRUE(dos::DeleteFile(DosName(name)).carry);
  }
  // A link in the folder to a file elsewhere: read through, never written.
  std::filesystem::create_symlink(outside + "/SECRET.TXT", dir_ + "/LINK.TXT");
  std::filesystem::create_symlink(outside + "/NEW.TXT", dir_ + "/DANGLE.TXT");
  EXPECT_EQ(dos::CreateFile(DosName("LINK.TXT"), 0x20).value, 0x05);
  EXPECT_EQ(dos::OpenFile(DosName("LINK.TXT"), 1).value, 0x05);
  EXPECT_TRUE(dos::CreateFile(DosName("DANGLE.TXT"), 0x20).carry);
  EXPECT_TRUE(dos::DeleteFile(DosName("LINK.TXT")).carry);
  dos::Result read = dos::OpenFile(DosName("LINK.TXT"), 0);
  ASSERT_FALSE(read.carry);
  dos::CloseFile(read.value);
  EXPECT_EQ(ReadHostFile(outside + "/SECRET.TXT"), "keep");
  EXPECT_FALSE(std::filesystem::exists(outside + "/NEW.TXT"));
  std::vector<std::string> there;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) there.push_back(e.path().filename().string());
  std::sort(there.begin(), there.end());
  EXPECT_EQ(there, (std::vector<std::string>{"DANGLE.TXT", "LINK.TXT", "SUB"}));
  std::filesystem::remove_all(outside);
}

TEST_F(DosTest, ReadOnlyDirectoryRefusesCreateWithAccessDenied) {
  WriteHostFile(dir_ + "/RU#42.EXE", "abc");
  Reset({.readOnlyDirectory = true});
  dos::Result c = dos::CreateFile(DosName("WZ42TEXT.001"), 0x20);
  EXPECT_TRUE(c.carry);
  EXPECT_EQ(c.value, 0x05);
  EXPECT_FALSE(dos::OpenFile(DosName("RU#42.EXE"), 0).carry);
  // A read-only file in a writable directory cannot be created over.
  Reset({});
  std::filesystem::permissions(dir_ + "/RU#42.EXE", std::filesystem::perms::owner_read);
  c = dos::CreateFile(DosName("RU#42.EXE"), 0x20);
  EXPECT_TRUE(c.carry);
  EXPECT_EQ(c.value, 0x05);
  EXPECT_EQ(ReadHostFile(dir_ + "/RU#42.EXE"), "abc");
}

TEST_F(DosTest, FullDiskGivesShortWritesWithCarryClear) {
  Reset({.diskFreeBytes = 10});
  dos::Result h = dos::CreateFile(DosName("WZ42G001.PCX"), 0x20);
  ASSERT_FALSE(h.carry);
  uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(dos::WriteFile(h.value, data, 8).value, 8);
  dos::Result w = dos::WriteFile(h.value, data, 8);
  EXPECT_FALSE(w.carry);
  EXPECT_EQ(w.value, 2);
  EXPECT_EQ(dos::WriteFile(h.value, data, 8).value, 0);
  // Overwriting inside the file needs no new space.
  dos::MoveFilePointer(h.value, 0, 0);
  EXPECT_EQ(dos::WriteFile(h.value, data, 8).value, 8);
  dos::CloseFile(h.value);
  EXPECT_EQ(ReadHostFile(dir_ + "/WZ42G001.PCX").size(), 10u);
  // Creating the file again truncates it and gives its 10 bytes back: saving
  // the same picture twice fits where it fitted once.
  h = dos::CreateFile(DosName("WZ42G001.PCX"), 0x20);
  ASSERT_FALSE(h.carry);
  EXPECT_EQ(dos::WriteFile(h.value, data, 8).value, 8);
  EXPECT_EQ(dos::WriteFile(h.value, data, 8).value, 2);
  dos::CloseFile(h.value);
}

TEST_F(DosTest, DeleteRemovesTheFileAndGivesItsSpaceBack) {
  Reset({.diskFreeBytes = 10});
  dos::Result h = dos::CreateFile(DosName("WZ42TEXT.077"), 0x20);
  uint8_t data[10] = {};
  EXPECT_EQ(dos::WriteFile(h.value, data, 10).value, 10);
  dos::CloseFile(h.value);
  EXPECT_FALSE(dos::DeleteFile(DosName("wz42text.077")).carry);  // names are case-blind
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/WZ42TEXT.077"));
  dos::Result again = dos::DeleteFile(DosName("WZ42TEXT.077"));
  EXPECT_TRUE(again.carry);
  EXPECT_EQ(again.value, 0x02);
  h = dos::CreateFile(DosName("WZ42G251.PCX"), 0x20);
  EXPECT_EQ(dos::WriteFile(h.value, data, 10).value, 10);  // the 10 bytes are free again
  dos::CloseFile(h.value);
  // A read-only folder or file refuses with access denied and keeps the file.
  Reset({.readOnlyDirectory = true});
  dos::Result denied = dos::DeleteFile(DosName("WZ42G251.PCX"));
  EXPECT_TRUE(denied.carry);
  EXPECT_EQ(denied.value, 0x05);
  Reset({});
  std::filesystem::permissions(dir_ + "/WZ42G251.PCX", std::filesystem::perms::owner_read);
  EXPECT_EQ(dos::DeleteFile(DosName("WZ42G251.PCX")).value, 0x05);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/WZ42G251.PCX"));
}

TEST_F(DosTest, BytesAppendedToTheExecutableAreFoundFromTheEnd) {
  std::string program(5000, 'P');
  std::string archive = "ARCHIVE-BYTES";
  WriteHostFile(dir_ + "/RU#42.EXE", program + archive);
  dos::Result h = dos::OpenFile(DosName("RU#42.EXE"), 0);
  ASSERT_FALSE(h.carry);
  dos::SeekResult s = dos::MoveFilePointer(h.value, 2, -static_cast<int32_t>(archive.size()));
  EXPECT_EQ(s.position, 5000u);
  uint8_t buf[32] = {};
  dos::Result r = dos::ReadFile(h.value, buf, sizeof buf);
  EXPECT_EQ(r.value, archive.size());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), r.value), archive);
}

TEST_F(DosTest, ShrinkLeavesOneFreeBlockBehindTheProgram) {
  uint16_t psp = dos::PspSegment();
  ASSERT_EQ(dos::PeekByte(psp - 1, 0), 'Z');
  EXPECT_EQ(dos::PeekWord(psp - 1, 1), psp);
  EXPECT_EQ(dos::PeekWord(psp - 1, 3), 0xA000 - psp);
  EXPECT_FALSE(dos::ResizeMemory(psp, 0x3841).carry);
  uint16_t next = static_cast<uint16_t>(psp + dos::PeekWord(psp - 1, 3));
  EXPECT_EQ(next, psp + 0x3841);
  EXPECT_EQ(dos::PeekByte(psp - 1, 0), 'M');
  EXPECT_EQ(dos::PeekByte(next, 0), 'Z');
  EXPECT_EQ(dos::PeekWord(next, 1), 0);
  EXPECT_EQ(dos::PeekWord(next, 3), 0xA000 - psp - 0x3841 - 1);
  std::vector<pc::McbInfo> chain = pc::McbChain();
  ASSERT_GE(chain.size(), 2u);
  EXPECT_EQ(chain.back().segment, next);
}

TEST_F(DosTest, AllocateSplitsFirstFitFreeMarksAndTheWalkMerges) {
  uint16_t psp = dos::PspSegment();
  dos::ResizeMemory(psp, 0x3841);
  uint16_t next = static_cast<uint16_t>(psp + 0x3841);
  uint16_t freeSize = dos::PeekWord(next, 3);
  uint8_t saved[5];
  for (uint16_t i = 0; i < 5; ++i) saved[i] = dos::PeekByte(next, i);

  dos::Result a = dos::AllocateMemory(0x100);
  ASSERT_FALSE(a.carry);
  EXPECT_EQ(a.value, next + 1);
  dos::Result b = dos::AllocateMemory(0x200);
  ASSERT_FALSE(b.carry);
  EXPECT_EQ(b.value, next + 1 + 0x100 + 1);
  EXPECT_EQ(dos::PeekByte(next, 0), 'M');
  EXPECT_EQ(dos::PeekWord(next, 1), psp);
  uint16_t tail = static_cast<uint16_t>(b.value + 0x200);
  EXPECT_EQ(dos::PeekByte(tail, 0), 'Z');
  EXPECT_EQ(dos::PeekWord(tail, 3), freeSize - 0x100 - 0x200 - 2);
  // Too much: error 08h.
  dos::Result big = dos::AllocateMemory(0xF000);
  EXPECT_TRUE(big.carry);
  EXPECT_EQ(big.value, 0x08);
  EXPECT_EQ(big.largestBlock, freeSize - 0x100 - 0x200 - 2);
  // Growing b past the free tail: 08h and how far it could grow.
  dos::Result grow = dos::ResizeMemory(b.value, 0xF000);
  EXPECT_TRUE(grow.carry);
  EXPECT_EQ(grow.value, 0x08);
  EXPECT_EQ(grow.largestBlock, freeSize - 0x100 - 1);
  // Free both; the next allocation walk merges them into one block again.
  EXPECT_FALSE(dos::FreeMemory(a.value).carry);
  EXPECT_FALSE(dos::FreeMemory(b.value).carry);
  EXPECT_EQ(dos::PeekWord(next, 1), 0);
  dos::Result c = dos::AllocateMemory(0x280);  // fits only after merging
  EXPECT_EQ(c.value, next + 1);
  dos::FreeMemory(c.value);
  // Writing the saved header back makes it one free block as after the shrink.
  for (uint16_t i = 0; i < 5; ++i) dos::PokeByte(next, i, saved[i]);
  EXPECT_EQ(pc::McbChain().back().segment, next);
  EXPECT_EQ(pc::McbChain().back().size, freeSize);
  // A block that is not behind an MCB.
  dos::Result bad = dos::FreeMemory(next + 5);
  EXPECT_TRUE(bad.carry);
  EXPECT_EQ(bad.value, 0x09);
}

TEST_F(DosTest, ExitRunsTheBeforeExitHookThenThrowsTheCode) {
  static int hookCode = -1;
  pc::SetBeforeExitHook([](void*, int code) { hookCode = code; }, nullptr);
  try {
    dos::Exit(3);
    FAIL() << "Exit returned";
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
  EXPECT_EQ(hookCode, 3);
}

}  // namespace
