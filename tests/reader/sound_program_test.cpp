// The whole reader with the issue's own data and music on, run by the
// headless host: the setup screen, the intro over its tune, tune 1 in the
// menu, the music menu's tune 2 and music off, and the audio written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "host/headless.h"
#include "input/mouse_setup.h"
#include "issue/issue_data.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "shell/setup.h"
#include "shell/startup.h"
#include "tests/support/headless_script.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kPositionOne = 7'680 * kMs;
constexpr uint64_t kPositionTwo = 15'360 * kMs;

fs::path IssueFile() { return fs::path(WZ_ISSUE_DIR) / "RU#42.EXE"; }

// A folder of the test's own holding a link to the built issue file.
fs::path IssueFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(::testing::TempDir()) /
                       ("wz_sound_run_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::create_symlink(fs::absolute(IssueFile()), dir / "RU#42.EXE");
  return dir;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 16-bit stereo frames of a WAV file and its rate.
struct Wav {
  uint32_t rate = 0;
  std::vector<int16_t> samples;  // left, right, left, ...
  size_t Frames() const { return samples.size() / 2; }
  // Root mean square over [from, to) in ns of the file's time.
  double Rms(uint64_t from, uint64_t to) const {
    size_t a = static_cast<size_t>(from * rate / 1'000'000'000), b = static_cast<size_t>(to * rate / 1'000'000'000);
    b = std::min(b, Frames());
    if (a >= b) return 0;
    double sum = 0;
    for (size_t i = 2 * a; i < 2 * b; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(2 * (b - a)));
  }
  // Time of the first frame that is not silent, and of the last one.
  uint64_t FirstSound() const {
    for (size_t i = 0; i < samples.size(); ++i) {
      if (samples[i] != 0) return static_cast<uint64_t>(i / 2) * 1'000'000'000 / rate;
    }
    return UINT64_MAX;
  }
  uint64_t LastSound() const {
    for (size_t i = samples.size(); i-- > 0;) {
      if (samples[i] != 0) return static_cast<uint64_t>(i / 2) * 1'000'000'000 / rate;
    }
    return 0;
  }
};

Wav ReadWav(const std::vector<uint8_t>& b) {
  Wav w;
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return w;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t size = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | static_cast<uint32_t>(b[at + 7]) << 24;
    if (std::memcmp(&b[at], "fmt ", 4) == 0) {
      EXPECT_EQ(b[at + 10], 2);   // stereo
      EXPECT_EQ(b[at + 22], 16);  // bits
      w.rate = b[at + 12] | b[at + 13] << 8 | b[at + 14] << 16;
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      const size_t n = std::min<size_t>(size, b.size() - at - 8) / 2;
      w.samples.resize(n);
      std::memcpy(w.samples.data(), &b[at + 8], n * 2);
    }
    at += 8 + size + (size & 1);
  }
  return w;
}

using wz_test::Script;

// The hash the headless host gives a mode-13h screen of the intro picture
// with the given DAC: built on a fresh machine.
uint64_t IntroScreenHash(const uint8_t* pixels, const uint8_t* dac) {
  pc::ResetMachine(pc::MachineConfig{});
  vga::SetMode(0x13);
  std::memcpy(vga::Window(), pixels, 64000);
  vga::OutByte(vga::kDacWriteIndex, 0);
  for (int i = 0; i < 768; ++i) vga::OutByte(vga::kDacData, dac[i]);
  return pc::FrameHash();
}

// The intro picture item as the intro shows it.
std::vector<uint8_t> IntroItem() {
  const fs::path dir = IssueFolder();
  pc::MachineConfig config;
  config.directory = dir.string();
  pc::ResetMachine(config);
  ResetProgramState();
  LoadItemToBuffer(FixedItemOffset(kIntroPicture));
  std::vector<uint8_t> cel(ItemBuffer + 2, ItemBuffer + 2 + LoadedLength);
  fs::remove_all(dir);
  return cel;
}

TEST(SoundProgram, SetupScreenOfTheIssue) {
  if (!fs::exists(IssueFile())) GTEST_SKIP() << "the issue file has not been built";
  pc::ResetMachine(pc::MachineConfig{});
  pc::SetRomFont(Font8x16);
  ResetProgramState();
  pc::PressKey(0x31, 'n');
  SetupScreen();
  auto row = [](int r) {
    std::string s;
    for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(pc::TextChar(c, r)));
    return s;
  };
  // The banner box from column 14, the heading, the question on the bottom
  // row with the cursor at its start.
  EXPECT_EQ(row(0).substr(14, 51), "\xDA" + std::string(49, '\xC4') + "\xBF");
  EXPECT_EQ(row(1).substr(14, 51), "\xB3" + std::string(16, ' ') + "WOBRIX ZINE #42" + std::string(18, ' ') + "\xB3");
  EXPECT_EQ(row(2).substr(14, 51), "\xB3" + std::string(21, ' ') + "SETUP" + std::string(23, ' ') + "\xB3");
  EXPECT_EQ(row(3).substr(14, 51), "\xC0" + std::string(49, '\xC4') + "\xD9");
  EXPECT_EQ(row(5).substr(0, 10), "FIGYELEM! ");
  EXPECT_EQ(row(24).substr(0, 20), "Akarsz zen\x82t? (I/N) ");
  EXPECT_EQ(pc::CursorRow(), 24);
  EXPECT_EQ(pc::CursorColumn(), 0);
  EXPECT_EQ(MusicEnabled, 0);
}

// Music on with a Sound Blaster Pro at 220h, IRQ 5, 44,100 Hz; card "a".
// The intro tune starts at the card key (about 1 s); captures during the
// fade from white, of the picture, during the fade to white and of the white
// screen while the tune fades out; a capture every 20 ms around the start
// of the menu phase; a click on the title picture, then in the menu the
// speaker button, tune 2, music off, the speaker again and DOS.
std::string MusicOnScript() {
  std::string s =
      "at 100ms key 0x17 'i'\n"
      "at 200ms key 0x07 '6'\n"
      "at 300ms key 0x03 '2'\n"
      "at 400ms key 0x02 '1'\n"
      "at 500ms key 0x2E 'c'\n"
      "at 1s key 0x1E 'a'\n"
      "at 1450ms capture fade-from-white\n"
      "at 9s capture picture\n"
      "at 16850ms capture fade-to-white\n"
      "at 17600ms capture white\n";
  for (int t = 17000; t <= 20000; t += 20) s += "at " + std::to_string(t) + "ms capture m" + std::to_string(t) + "\n";
  s +=
      "at 21s mouse 320 240\n"  // leaves the title picture
      "at 21100ms down left\n"
      "at 21100ms up left\n"
      "at 24s mouse 246 450\n"
      "at 24100ms down left\n"
      "at 24100ms up left\n"
      "at 27s mouse 100 216\n"
      "at 27100ms down left\n"
      "at 27100ms up left\n"
      "at 32s mouse 100 184\n"
      "at 32100ms down left\n"
      "at 32100ms up left\n"
      "at 35s mouse 246 450\n"
      "at 35100ms down left\n"
      "at 35100ms up left\n"
      "at 38s mouse 370 450\n"
      "at 38100ms down left\n"
      "at 38100ms up left\n";
  return s;
}

TEST(SoundProgram, MusicOnFromTheSetupThroughTheIntroToTheMusicMenu) {
  if (!fs::exists(IssueFile())) GTEST_SKIP() << "the issue file has not been built";
  const std::vector<uint8_t> cel = IntroItem();
  ASSERT_EQ(cel.size(), 64800u);
  const uint8_t white[768] = {
#define W4 63, 63, 63, 63
#define W32 W4, W4, W4, W4, W4, W4, W4, W4
#define W256 W32, W32, W32, W32, W32, W32, W32, W32
      W256, W256, W256};
  const uint64_t pictureHash = IntroScreenHash(cel.data() + 800, cel.data() + 32);
  const uint64_t whiteHash = IntroScreenHash(cel.data() + 800, white);

  struct Run {
    host::RunResult result;
    std::vector<uint8_t> wav;
  } runs[2];
  for (Run& run : runs) {
    const fs::path dir = IssueFolder();
    host::HeadlessOptions options;
    options.machine.directory = dir.string();
    options.events = Script(MusicOnScript());
    options.wavPath = (dir / "sound.wav").string();
    run.result = host::RunHeadless(options);
    run.wav = FileBytes(dir / "sound.wav");
    fs::remove_all(dir);
    EXPECT_TRUE(run.result.exited);
    EXPECT_FALSE(run.result.closedByHost);  // the DOS button ended it
    EXPECT_EQ(run.result.exitCode, 0);
  }
  // The same frames and the same audio on every run.
  ASSERT_EQ(runs[0].result.captures.size(), runs[1].result.captures.size());
  for (size_t i = 0; i < runs[0].result.captures.size(); ++i) {
    EXPECT_EQ(runs[0].result.captures[i].hash, runs[1].result.captures[i].hash) << runs[0].result.captures[i].name;
    EXPECT_EQ(runs[0].result.captures[i].time, runs[1].result.captures[i].time);
  }
  EXPECT_EQ(runs[0].wav, runs[1].wav);
  EXPECT_EQ(runs[0].result.endTime, runs[1].result.endTime);

  const host::RunResult& r = runs[0].result;
  auto capture = [&](const std::string& name) -> const host::Capture& {
    for (const host::Capture& c : r.captures) {
      if (c.name == name) return c;
    }
    ADD_FAILURE() << "no capture " << name;
    return r.captures.back();
  };
  // The intro: from white to the picture, the picture in its own colours,
  // back to white, white while the tune fades.
  for (const char* name : {"fade-from-white", "picture", "fade-to-white", "white"}) {
    EXPECT_EQ(capture(name).mode, pc::Mode::kVga13) << name;
  }
  EXPECT_EQ(capture("picture").hash, pictureHash);
  EXPECT_EQ(capture("white").hash, whiteHash);
  for (const char* name : {"fade-from-white", "fade-to-white"}) {
    EXPECT_NE(capture(name).hash, pictureHash) << name;
    EXPECT_NE(capture(name).hash, whiteHash) << name;
  }
  // The menu phase begins with the 640x480 mode.
  uint64_t menuPhase = 0;
  for (const host::Capture& c : r.captures) {
    if (c.name[0] == 'm' && c.mode == pc::Mode::kSvga101) {
      menuPhase = c.time;
      break;
    }
  }
  ASSERT_NE(menuPhase, 0u);
  std::printf("menu phase begins between %s and %s\n", host::FormatTime(menuPhase - 20 * kMs).c_str(),
              host::FormatTime(menuPhase).c_str());

  // The audio: silence until the intro tune starts at the card key, its
  // level up at position 1, the fade after position 2 and the screen's fade
  // to white, tune 1 in the menu, tune 2 after a fade, then silence.
  const Wav wav = ReadWav(runs[0].wav);
  ASSERT_EQ(wav.rate, 44100u);
  const uint64_t tuneStart = wav.FirstSound();
  EXPECT_GE(tuneStart, 1000 * kMs);
  EXPECT_LT(tuneStart, 1100 * kMs);
  EXPECT_GT(wav.Rms(tuneStart, tuneStart + 500 * kMs), 500);
  // Position 1 brings in drums, bass and the lead.
  const double before = wav.Rms(tuneStart + kPositionOne - 2000 * kMs, tuneStart + kPositionOne);
  const double after = wav.Rms(tuneStart + kPositionOne, tuneStart + kPositionOne + 2000 * kMs);
  EXPECT_GT(after, 1.4 * before) << before << " " << after;
  // The screen fades to white from position 2 (64 retraces at 70 Hz), then
  // the tune fades out over 63 retraces and stops; tune 1 follows at once.
  const uint64_t fadeStart = tuneStart + kPositionTwo + 64 * 14'268'000;
  const double full = wav.Rms(fadeStart - 500 * kMs, fadeStart);
  EXPECT_LT(wav.Rms(fadeStart + 800 * kMs, fadeStart + 880 * kMs), 0.4 * full);
  EXPECT_GT(menuPhase, fadeStart + 880 * kMs);
  EXPECT_GT(wav.Rms(menuPhase + 1000 * kMs, menuPhase + 5000 * kMs), 1000);
  // The music menu: tune 2 chosen at 27.1 s fades tune 1 out, then plays;
  // music off at 32.1 s fades it out for good.
  EXPECT_GT(wav.Rms(26000 * kMs, 27000 * kMs), 1000);
  EXPECT_LT(wav.Rms(27000 * kMs + 950 * kMs, 27000 * kMs + 1150 * kMs), wav.Rms(26000 * kMs, 27000 * kMs));
  EXPECT_GT(wav.Rms(29000 * kMs, 32000 * kMs), 1000);
  EXPECT_GT(wav.LastSound(), 32100 * kMs);
  EXPECT_LT(wav.LastSound(), 33400 * kMs);
  EXPECT_GT(wav.Frames(), static_cast<size_t>(38 * 44100));
}

// The intro reads Esc from the keyboard port only; the keystroke stays in
// the BIOS buffer, where nothing of the menu phase reads it, except the key
// wait behind the no-mouse message: there it is the key, and the reader
// ends without waiting for another.
TEST(SoundProgram, EscOfTheIntroStaysInTheBufferForTheNoMouseKeyWait) {
  if (!fs::exists(IssueFile())) GTEST_SKIP() << "the issue file has not been built";
  struct Case {
    const char* esc;
    bool endsAtOnce;
  } cases[] = {{"at 5s key 0x01 0x1B\n", true}, {"at 5s make 0x01\nat 5100ms break 0x01\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.esc);
    const fs::path dir = IssueFolder();
    host::HeadlessOptions options;
    options.machine.directory = dir.string();
    options.machine.mouseDriver = false;
    options.settleTime = 20'000'000'000;
    options.events = Script(
        "at 100ms key 0x17 'i'\nat 200ms key 0x07 '6'\nat 300ms key 0x03 '2'\nat 400ms key 0x02 '1'\n"
        "at 500ms key 0x2E 'c'\nat 1s key 0x1E 'a'\n" + std::string(c.esc));
    const host::RunResult r = host::RunHeadless(options);
    fs::remove_all(dir);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    // The intro ends at Esc (5 s), the message follows, then Quit's fades.
    EXPECT_EQ(r.closedByHost, !c.endsAtOnce);
    if (c.endsAtOnce) {
      EXPECT_LT(r.endTime, 10'000'000'000u);
    }
    const size_t n = std::strlen(reinterpret_cast<const char*>(NoMouseMessage)) - 1;  // without the "$"
    ASSERT_GE(r.dosOutput.size(), n);
    EXPECT_EQ(std::memcmp(r.dosOutput.data() + r.dosOutput.size() - n, NoMouseMessage, n), 0);
  }
}

}  // namespace
