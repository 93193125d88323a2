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

using wztest::ChainBehindTheReader;
using wztest::SameChain;

// The start-up steps up to CheckVga (music "n"), ended there by a machine
// without a VGA BIOS: the memory block is shrunk and the header behind it
// saved.
class TuneTest : public wztest::UnpackedTest {
 protected:
  TuneTest() { setupKeys_ = "n"; }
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
