// The item loader on the emulated PC: the build's archive behind a stand-in
// executable as "RU#42.EXE" in the DOS current directory, the tunes and the
// intro picture unpacked as at start-up, and the DOS failures that end in
// Quit (exit code 0).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "host/headless.h"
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

TEST_F(PlatformLoader, DosFailuresEndInQuit) {
  struct Case {
    const char* what;
    pc::MachineConfig machine;
    void (*arrange)(const fs::path& dir);
  };
  const Case cases[] = {
      {"no issue file", {}, [](const fs::path& d) { fs::remove(d / "RU#42.EXE"); }},
      {"a folder where nothing can be created", {true, true, ".", true}, nullptr},
      {"a full disk", {true, true, ".", false, 1000}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.arrange) c.arrange(dir_);
    const host::RunResult r = Run(c.machine);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(fs::exists(dir_ / "RU#42_1.MOD"));
  }
}

}  // namespace
