// The setup screen's music question and the unpacking of the tunes, on the
// stand-in issue data (its setup text is "setup") and a small issue file.
#include "shell/setup.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "content/item_loader.h"
#include "fixture_issue_file.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/music_kit.h"
#include "reader_test_support.h"

namespace {

namespace fs = std::filesystem;
using wztest::Bytes;

struct TimedOut {};

// Stops a run that is still waiting after a minute of virtual time.
void Deadline(void*) {
  if (pc::Now() > 60'000'000'000) throw TimedOut{};
}

// The text-mode screen's row as text (trailing spaces dropped).
std::string Row(int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(pc::TextChar(c, row)));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}
bool ScreenHolds(const std::string& text) {
  for (int r = 0; r < 25; ++r) {
    if (Row(r).find(text) != std::string::npos) return true;
  }
  return false;
}

Bytes FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool OutputEndsWith(const uint8_t* message) {
  const size_t n = std::strchr(reinterpret_cast<const char*>(message), '$') - reinterpret_cast<const char*>(message);
  const std::vector<uint8_t>& out = pc::DosOutput();
  return out.size() >= n && std::memcmp(out.data() + out.size() - n, message, n) == 0;
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = wztest::TestFolder("setup");
    wztest::WriteIssueFile(dir_, items_.List());
    if (HasFatalFailure()) return;
    Start(false);
  }
  void Start(bool readOnly) {
    pc::MachineConfig config;
    config.directory = dir_.string();
    config.readOnlyDirectory = readOnly;
    pc::ResetMachine(config);
    ResetProgramState();
    pc::SetRetraceHook(&Deadline, nullptr);
  }
  void TearDown() override {
    pc::SetRetraceHook(nullptr, nullptr);
    fs::remove_all(dir_);
  }
  wztest::FixtureItems items_;
  fs::path dir_;
};

TEST_F(SetupTest, MusicQuestionKeys) {
  struct Case {
    const char* keys;
    bool answered;
    uint16_t music;
    int keysLeft;
    music_kit::Device device;
  } cases[] = {
      // "n" leaves the setup text standing; the kit asks nothing.
      {"n", true, 0, 0, music_kit::Device::kSoundBlasterPro},
      {"N", true, 0, 0, music_kit::Device::kSoundBlasterPro},
      // Every key but the four answers is ignored, Esc and Enter included.
      {"x?\r \x1by0jJ\x01n", true, 0, 0, music_kit::Device::kSoundBlasterPro},
      // The first answer counts; what follows stays in the BIOS buffer.
      {"nI", true, 0, 1, music_kit::Device::kSoundBlasterPro},
      // "i" clears the screen for the kit's questions: a covox, then the rate.
      {"i1c", true, 1, 0, music_kit::Device::kCovoxLpt1},
      {"I1c", true, 1, 0, music_kit::Device::kCovoxLpt1},
      {"xi4h", true, 1, 0, music_kit::Device::kPcSpeaker},
      // No default answer and no time-out: it waits.
      {"", false, 0, 0, music_kit::Device::kSoundBlasterPro},
      {"yes", false, 0, 0, music_kit::Device::kSoundBlasterPro},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Start(false);
    wztest::Type(c.keys);
    bool answered = true;
    try {
      SetupScreen();
    } catch (const TimedOut&) {
      answered = false;
    }
    EXPECT_EQ(answered, c.answered);
    EXPECT_EQ(MusicEnabled, c.music);
    EXPECT_EQ(pc::KeyBufferCount(), c.keysLeft);
    EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
    const bool setupShown = Row(0) == "setup";
    EXPECT_EQ(setupShown, c.music == 0);
    // The kit's questions stand on the cleared screen, the setup text is gone.
    EXPECT_EQ(ScreenHolds("1-8"), c.music == 1);
    EXPECT_EQ(ScreenHolds("setup"), c.music == 0);
    if (c.music == 1) {
      EXPECT_EQ(music_kit::MusicKitChoice().device, c.device);
    }
  }
}

TEST_F(SetupTest, UnpackingWritesTheTunesAndLoadsTheIntroPictureMusicOnOrOff) {
  for (uint16_t music : {0, 1}) {
    SCOPED_TRACE(music);
    Start(false);
    // Earlier copies, longer than the tunes, are replaced whole.
    for (const char* name : {"ZELKBRIG.MOD", "RU#42_1.MOD", "RU#42_2.MOD"}) {
      std::ofstream(dir_ / name, std::ios::binary) << std::string(200000, 'Z');
    }
    wztest::Type("n");
    SetupScreen();  // the setup text stands until the unpacking clears it
    MusicEnabled = music;
    UnpackTunes();
    EXPECT_EQ(FileBytes(dir_ / "ZELKBRIG.MOD"), items_.introTune);
    EXPECT_EQ(FileBytes(dir_ / "RU#42_1.MOD"), items_.tune1);
    EXPECT_EQ(FileBytes(dir_ / "RU#42_2.MOD"), items_.tune2);
    EXPECT_EQ(LoadedLength, items_.introPicture.size());
    EXPECT_EQ(std::memcmp(ItemBuffer + 2, items_.introPicture.data(), items_.introPicture.size()), 0);
    EXPECT_TRUE(pc::OpenHandles().empty());
    // Alone on a fresh screen: row 12 from column 20.
    EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
    EXPECT_FALSE(ScreenHolds("setup"));
    EXPECT_EQ(Row(12), std::string(20, ' ') + "A zenemodulok kipakol\xA0sa folyamatban...");
    for (int r = 0; r < 25; ++r) {
      if (r != 12) {
        EXPECT_EQ(Row(r), "") << r;
      }
    }
    EXPECT_TRUE(OutputEndsWith(UnpackingMessage));
  }
}

TEST_F(SetupTest, NoFileCanBeCreatedEndsAtOnceAfterTheMessage) {
  // Music off and on: Quit ends it with exit code 0 and prints nothing; the
  // memory behind the reader is one free block as after the shrink.
  for (const char* keys : {"n", "i621c"}) {
    SCOPED_TRACE(keys);
    Start(true);
    wztest::Type(keys);
    EXPECT_EQ(wztest::ExitCodeOf([] { ProgramMain(); }), 0);
    EXPECT_TRUE(OutputEndsWith(UnpackingMessage));
    EXPECT_EQ(pc::CurrentMode(), pc::Mode::kText3);
    EXPECT_TRUE(pc::OpenHandles().empty());
    for (const char* name : {"ZELKBRIG.MOD", "RU#42_1.MOD", "RU#42_2.MOD"}) EXPECT_FALSE(fs::exists(dir_ / name));
    std::vector<pc::McbInfo> behind = wztest::ChainBehindTheReader();
    ASSERT_EQ(behind.size(), 1u);
    EXPECT_EQ(behind[0].segment, NextMcbSegment);
    EXPECT_EQ(behind[0].owner, 0);
    EXPECT_EQ(behind[0].segment + 1 + behind[0].size, 0xA000);
    // Quit's fade takes its 64 passes; no tune was ever loaded to fade.
    EXPECT_LT(pc::Now(), 10'000'000'000u);
  }
}

}  // namespace
