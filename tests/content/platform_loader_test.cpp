// The item loader on the emulated PC: the build's archive behind a stand-in
// executable as "RU#42.EXE" in the DOS current directory, the tunes and the
// intro picture unpacked as at start-up, and the DOS failures that end in
// Quit (exit code 0) with the failure recorded for the host.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "host/headless.h"
#include "host/quit_report.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Decompressed items as the builder wrote them, by archive index.
std::string Item(size_t index, char coding) {
  char name[32];
  std::snprintf(name, sizeof name, "items/%03zu-%c.bin", index, coding);
  return ReadAll(fs::path(WZ_ISSUE_DIR) / name);
}

constexpr int kDone = 42;

void Unpack() {
  ExtractItemToFile(FixedItemOffset(kIntroTune), IntroTuneFileName);
  ExtractItemToFile(FixedItemOffset(kTune1), Tune1FileName);
  ExtractItemToFile(FixedItemOffset(kTune2), Tune2FileName);
  LoadItemToBuffer(FixedItemOffset(kIntroPicture));
  dos::Exit(kDone);
}

class PlatformLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wz-loader-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteAll(dir_ / "RU#42.EXE", std::string(4000, 'M') + ReadAll(fs::path(WZ_ISSUE_DIR) / "archive.bin"));
    // The fixed items are the last five of the items folder.
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(fs::path(WZ_ISSUE_DIR) / "items")) n += e.path().extension() == ".bin";
    firstFixed_ = n - 5;
  }
  void TearDown() override { fs::remove_all(dir_); }
  host::RunResult Run(pc::MachineConfig machine) {
    machine.directory = dir_.string();
    host::HeadlessOptions o;
    o.machine = machine;
    o.settleTime = 0;
    o.timeLimit = 60'000'000'000;
    return host::RunHeadlessProgram(o, Unpack, ResetAllProgramState);
  }
  fs::path dir_;
  size_t firstFixed_ = 0;
};

TEST_F(PlatformLoader, UnpacksTheTunesAndLoadsTheIntroPicture) {
  const host::RunResult r = Run({});
  ASSERT_EQ(r.exitCode, kDone);
  EXPECT_EQ(ReadAll(dir_ / "ZELKBRIG.MOD"), Item(firstFixed_ + 1, 'b'));
  EXPECT_EQ(ReadAll(dir_ / "RU#42_1.MOD"), Item(firstFixed_ + 2, 'b'));
  EXPECT_EQ(ReadAll(dir_ / "RU#42_2.MOD"), Item(firstFixed_ + 3, 'b'));
  const std::string cel = Item(firstFixed_ + 4, 'b');
  ASSERT_EQ(LoadedLength, cel.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ItemBuffer) + 2, cel.size()), cel);
  EXPECT_EQ(ItemBuffer[cel.size() + 2], 0xFF);

  // Every start writes the files anew, replacing what is there.
  WriteAll(dir_ / "RU#42_1.MOD", std::string(500000, 'x'));
  ASSERT_EQ(Run({}).exitCode, kDone);
  EXPECT_EQ(ReadAll(dir_ / "RU#42_1.MOD"), Item(firstFixed_ + 2, 'b'));
}

// Each failure ends in Quit (DOS exit code 0) with its record: the host's
// status and message name the file, the item and the DOS error or explode's
// result; no handle stays open, and a tune file cut short is removed.
TEST_F(PlatformLoader, DosFailuresEndInQuitWithWhatFailed) {
  struct Case {
    const char* what;
    pc::MachineConfig machine;
    void (*arrange)(const fs::path& dir);
    int status;
    const char* message;  // a part of the host's message
    std::vector<const char*> files;  // what the folder holds afterwards
  };
  const Case cases[] = {
      {"no issue file", {}, [](const fs::path& d) { fs::remove(d / "RU#42.EXE"); }, host::kStatusIssueOpen,
       "the issue file \"RU#42.EXE\" in ", {}},
      {"a folder where nothing can be created", {true, true, ".", true}, nullptr, host::kStatusCreate,
       "\"ZELKBRIG.MOD\" in ", {"RU#42.EXE"}},
      {"a disk that fills up during the first tune", {true, true, ".", false, 1000}, nullptr, host::kStatusWrite,
       "(the disk is full) after 1000 bytes of the item at offset", {"RU#42.EXE"}},
      {"a disk that fills up during the third tune", {true, true, ".", false, 0}, nullptr, host::kStatusWrite,
       "\"RU#42_2.MOD\" in ", {"RU#42.EXE", "RU#42_1.MOD", "ZELKBRIG.MOD"}},
      {"the intro tune's stream damaged", {},
       [](const fs::path& d) {
         std::string f = ReadAll(d / "RU#42.EXE");
         const size_t at = f.size() + static_cast<size_t>(ArchiveLengthValue()) + FixedItemOffset(kIntroTune);
         f[at + 1] = 9;  // dictionary size
         WriteAll(d / "RU#42.EXE", f);
       },
       host::kStatusItemDamaged, "(the intro tune) does not decompress (explode result 1", {"RU#42.EXE"}},
      {"the intro picture cut off at the end of the file", {},
       [](const fs::path& d) {
         std::string f = ReadAll(d / "RU#42.EXE");
         WriteAll(d / "RU#42.EXE", f.substr(0, f.size() - 1000));
       },
       host::kStatusItemDamaged, "does not decompress", {"RU#42.EXE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    pc::MachineConfig machine = c.machine;
    if (std::string(c.what).find("third tune") != std::string::npos) {
      // Room for the first two tunes and half of the third.
      machine.diskFreeBytes = Item(firstFixed_ + 1, 'b').size() + Item(firstFixed_ + 2, 'b').size() +
                              Item(firstFixed_ + 3, 'b').size() / 2;
    }
    if (c.arrange) c.arrange(dir_);
    const host::RunResult r = Run(machine);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(pc::OpenHandles().empty());
    const host::QuitReport report = host::ReportQuit(r.exitCode, dir_.string());
    EXPECT_EQ(report.status, c.status) << report.message;
    EXPECT_NE(report.message.find(c.message), std::string::npos) << report.message;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>(c.files.begin(), c.files.end()));
  }
}

}  // namespace
