// The SDL host's own keys, in-process on SDL's invisible video driver: they
// reach nothing in the emulated PC, the screenshot is the headless capture
// of the same screen, and a recording holds exactly the sound handed to it.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/headless.h"
#include "host/host_keys.h"
#include "host/sdl_host.h"
#include "issue/issue_data.h"
#include "platform/display_kit.h"
#include "platform/machine.h"
#include "screens/menu_screen.h"
#include "shell/startup.h"

namespace fs = std::filesystem;

namespace {

// Key events are pushed into SDL's own queue while a program runs under the SDL host, and the test
// then looks at two sides: what the emulated keyboard received, and which files the host left in
// the current folder. InFolder gives each test an empty current folder, so a file found there was
// made by that test. HostKeysProgram passes its findings out through globals, which are read after
// RunSdlHost has returned. The second test drives HostKeys directly, without a window or a running
// program.
std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Low byte first, as WAV headers store numbers: 22 56 00 00 in hex is 22050. The top byte is
// widened before the shift, since a set high bit would not fit a signed int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::vector<fs::path> FilesEnding(const fs::path& dir, const std::string& ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ext) out.push_back(e.path());
  return out;
}

class InFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // The process number and the test name keep test programs running side by side out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("wz-hostkeys-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The current folder is restored first, so the process does not stand in the folder being
    // removed. Removal errors go to ec and do not throw out of the teardown.
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path old_, dir_;
};

// Press and release are queued together and nothing happens yet; the program has to advance the
// clock before the host takes them.
void Push(SDL_Scancode scan, SDL_Keycode sym, uint16_t mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = scan;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  SDL_PushEvent(&e);
}

// No buffer count is -1, so the checks fail if the program never got as far as storing its
// results.
int gKeysAfterHostKeys = -1, gKeysAfterPlainKey = -1;
uint8_t gPortAfterHostKeys = 0xFF;

void MenuScreen() {
  display_kit::SetSvgaMode(0x101);
  ShowMenuScreen();
}

// The menu screen, then each host key; the host takes its events at the
// retraces the clock passes.
void HostKeysProgram() {
  MenuScreen();
  Push(SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE);
  Push(SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT);
  Push(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL);
  // This stretch lies between the two Shift+F12 presses and is what gets recorded. The second
  // press is taken only during the next advance, which must therefore come before the counts are
  // read.
  pc::AdvanceTime(300'000'000);
  Push(SDL_SCANCODE_F12, SDLK_F12, KMOD_RSHIFT);
  pc::AdvanceTime(100'000'000);
  gKeysAfterHostKeys = pc::KeyBufferCount();
  gPortAfterHostKeys = pc::KeyboardPort();
  Push(SDL_SCANCODE_A, SDLK_a, KMOD_NONE);  // an ordinary key still arrives
  pc::AdvanceTime(100'000'000);
  gKeysAfterPlainKey = pc::KeyBufferCount();
}

using HostKeysTest = InFolder;

TEST_F(HostKeysTest, HostKeysReachNothingAndTheScreenshotIsTheHeadlessCapture) {
  // SDL reads these variables when it starts its video and audio, so they have to be set before
  // the host runs.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  host::SdlOptions options;
  options.font = Font8x16;
  ASSERT_EQ(host::RunSdlHost(&HostKeysProgram, &ResetProgramState, options), 0);
  EXPECT_EQ(gKeysAfterHostKeys, 0) << "a host key reached the BIOS key buffer";
  EXPECT_NE(gPortAfterHostKeys, 0x58) << "F12 reached port 60h";
  EXPECT_NE(gPortAfterHostKeys, 0x2E) << "C reached port 60h";
  EXPECT_EQ(gKeysAfterPlainKey, 1);

  std::vector<fs::path> shots = FilesEnding(dir_, ".png"), recordings = FilesEnding(dir_, ".wav");
  ASSERT_EQ(shots.size(), 1u);
  ASSERT_EQ(recordings.size(), 1u);
  EXPECT_EQ(shots[0].filename().string().rfind("wobrix42-screenshot-", 0), 0u);

  host::HeadlessOptions headless;
  headless.font = Font8x16;
  headless.keepPng = true;
  headless.settleTime = 600'000'000'000;  // the program ends by itself
  // The same screen is drawn without any key, so a trace of a host key in the picture would make
  // the two PNGs differ.
  host::RunResult r = host::RunHeadlessProgram(headless, &MenuScreen, &ResetProgramState);
  ASSERT_FALSE(r.captures.empty());
  EXPECT_EQ(r.captures.back().width, 640);
  EXPECT_TRUE(Bytes(shots[0]) == r.captures.back().png) << "the screenshot differs from the headless capture";

  // About 0.4 s recorded, the header's sizes matching the file.
  std::vector<uint8_t> wav = Bytes(recordings[0]);
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // The RIFF size leaves out the first 8 bytes and the data size the whole 44-byte header. Both
  // are known only when recording stops, so a header not completed then fails here.
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
  uint32_t rate = Le32(wav, 24);
  EXPECT_GE(rate, 8000u);
  EXPECT_GT(wav.size() - 44, rate * 4 / 10) << "shorter than the 0.4 s between the two presses";
}

// Only what arrives between start and stop is in the file, byte for byte,
// at the rate it came with.
TEST_F(HostKeysTest, RecordingHoldsExactlyTheSoundBetweenStartAndStop) {
  host::HostKeys keys(nullptr, Font8x16, "RU#42");
  std::vector<int16_t> before(200, 7), during, after(200, 9);
  // 3000 stereo frames are 6000 samples. The values wrap around in 16 bits and neighbours differ,
  // so a lost, doubled or swapped sample shows.
  for (int i = 0; i < 3000 * 2; ++i) during.push_back(static_cast<int16_t>(i * 37 - 30000));
  keys.Audio(before.data(), 100, 22050);
  keys.ToggleRecording();
  keys.Audio(during.data(), 1000, 22050);
  keys.Tick();
  // Audio counts frames but the pointer moves in samples: 1000 frames are already handed over, so
  // the rest starts at sample 2000. The finished file has 44 + 12000 bytes.
  keys.Audio(during.data() + 2000, 2000, 22050);
  keys.ToggleRecording();
  keys.Audio(after.data(), 100, 22050);
  std::vector<fs::path> recordings = FilesEnding(dir_, ".wav");
  ASSERT_EQ(recordings.size(), 1u);
  std::vector<uint8_t> wav = Bytes(recordings[0]);
  ASSERT_EQ(wav.size(), 44u + during.size() * 2);
  EXPECT_EQ(Le32(wav, 24), 22050u);
  EXPECT_EQ(wav[22], 2);   // stereo
  EXPECT_EQ(wav[34], 16);  // bits
  for (size_t i = 0; i < during.size(); ++i) {
    int16_t s = static_cast<int16_t>(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
    ASSERT_EQ(s, during[i]) << "sample " << i;
  }
}

}  // namespace
