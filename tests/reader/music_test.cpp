// Starting and stopping a tune: PlayTune and StopTune around the music kit,
// with music on and off, and the memory behind the reader afterwards.
#include "screens/music.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "issue/issue_data.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/music_kit.h"
#include "fixture_issue_file.h"
#include "reader_test_support.h"
#include "shell/setup.h"
#include "shell/startup.h"

namespace {

// The MCBs from the one behind the reader to the end of the chain.
std::vector<pc::McbInfo> ChainBehindTheReader() {
  std::vector<pc::McbInfo> chain = pc::McbChain(), behind;
  for (const pc::McbInfo& m : chain) {
    if (m.segment >= NextMcbSegment) behind.push_back(m);
  }
  return behind;
}

class TuneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own: ctest runs the cases side by side.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("wz_tune_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    wztest::WriteIssueFile(dir_, wztest::FixtureItems{}.List());
    if (HasFatalFailure()) return;
    // The start-up steps up to CheckVga (music "n"), ended there by a machine
    // without a VGA BIOS: the memory block is shrunk and the header behind
    // it saved.
    pc::MachineConfig config;
    config.vgaBios = false;
    config.directory = dir_.string();
    pc::ResetMachine(config);
    ResetProgramState();
    pc::PressKey(0x31, 'n');
    ASSERT_EQ(wztest::ExitCodeOf([] { ProgramMain(); }), 1);
    afterShrink_ = ChainBehindTheReader();
    ASSERT_EQ(afterShrink_.size(), 1u);  // one free block up to A000h
  }
  void TearDown() override {
    pc::SetRetraceHook(nullptr, nullptr);
    std::filesystem::remove_all(dir_);
  }
  static bool SameChain(const std::vector<pc::McbInfo>& a, const std::vector<pc::McbInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].segment != b[i].segment || a[i].type != b[i].type || a[i].owner != b[i].owner ||
          a[i].size != b[i].size) {
        return false;
      }
    }
    return true;
  }
  std::filesystem::path dir_;
  std::vector<pc::McbInfo> afterShrink_;
};

struct VolumeAtRetraces {
  std::vector<uint16_t> volumes;
  static void Hook(void* self) {
    static_cast<VolumeAtRetraces*>(self)->volumes.push_back(music_kit::MusicKitVolume);
  }
};

TEST_F(TuneTest, MusicOffTouchesNothing) {
  MusicEnabled = 0;
  // Even a damaged header behind the reader stays as it is.
  dos::PokeByte(NextMcbSegment, 0, 'X');
  VolumeAtRetraces seen;
  pc::SetRetraceHook(&VolumeAtRetraces::Hook, &seen);
  uint64_t start = pc::Now();
  std::filesystem::remove(dir_ / "RU#42_2.MOD");
  PlayTune(Tune2FileName);  // not even there: nothing is opened
  StopTune();
  EXPECT_LT(pc::Now() - start, 1'000'000u);  // no fade
  EXPECT_EQ(music_kit::MusicKitVolume, 0);
  EXPECT_EQ(dos::PeekByte(NextMcbSegment, 0), 'X');
  EXPECT_TRUE(pc::OpenHandles().empty());
}

TEST_F(TuneTest, PlayThenStopFadesOverSixtyThreeRetracesAndGivesTheMemoryBack) {
  MusicEnabled = 1;
  for (int round = 0; round < 2; ++round) {
    PlayTune(Tune1FileName);
    EXPECT_EQ(music_kit::MusicKitVolume, 63) << round;
    EXPECT_FALSE(SameChain(ChainBehindTheReader(), afterShrink_)) << round;  // the module's block
    EXPECT_TRUE(pc::OpenHandles().empty()) << round;
    VolumeAtRetraces seen;
    pc::SetRetraceHook(&VolumeAtRetraces::Hook, &seen);
    StopTune();
    pc::SetRetraceHook(nullptr, nullptr);
    // One step per retrace: 63, 62, ..., 1 stand at the 63 retraces; 0 is
    // never written.
    ASSERT_EQ(seen.volumes.size(), 63u) << round;
    for (size_t i = 0; i < seen.volumes.size(); ++i) ASSERT_EQ(seen.volumes[i], 63 - i) << round;
    EXPECT_EQ(music_kit::MusicKitVolume, 1) << round;
    EXPECT_TRUE(SameChain(ChainBehindTheReader(), afterShrink_)) << round;
  }
  // A stop with nothing playing runs the kit's calls and restores again.
  StopTune();
  EXPECT_TRUE(SameChain(ChainBehindTheReader(), afterShrink_));
}

TEST_F(TuneTest, QuitStopsTheTuneAndGivesTheMemoryBack) {
  MusicEnabled = 1;
  PlayTune(Tune1FileName);
  EXPECT_EQ(wztest::ExitCodeOf([] { Quit(); }), 0);
  EXPECT_EQ(music_kit::MusicKitVolume, 1);
  EXPECT_TRUE(SameChain(ChainBehindTheReader(), afterShrink_));
}

TEST_F(TuneTest, MissingTuneFileQuits) {
  MusicEnabled = 1;
  std::filesystem::remove(dir_ / "RU#42_2.MOD");  // deleted after start-up
  size_t printed = pc::DosOutput().size();
  EXPECT_EQ(wztest::ExitCodeOf([] { PlayTune(Tune2FileName); }), 0);
  EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
  EXPECT_EQ(pc::DosOutput().size(), printed);  // no message
  EXPECT_TRUE(SameChain(ChainBehindTheReader(), afterShrink_));
}

}  // namespace
