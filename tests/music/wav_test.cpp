// The headless host's WAV output: frames on the virtual clock with silence
// between tunes, and the same bytes on every run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/headless.h"
#include "host/wav_writer.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/music_kit.h"
#include "tests/platform/machine_fixture.h"

namespace {

namespace mk = music_kit;
constexpr uint64_t kSecond = 1'000'000'000;

// A file that can't be opened gives an empty vector, so callers check the size before they index
// into it.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The top byte is widened before its shift because 0x80 or more shifted by 24 would not fit a
// signed int. The caller must make sure that four bytes exist at the offset.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Left-channel samples of a 16-bit stereo WAV file written by WavWriter.
std::vector<int16_t> LeftChannel(const std::vector<uint8_t>& wav) {
  std::vector<int16_t> left;
  // Samples begin after the 44-byte header. Each frame is 4 bytes, left then right, so the step
  // skips the right channel and the bound drops an incomplete last frame.
  for (size_t i = 44; i + 3 < wav.size(); i += 4) left.push_back(static_cast<int16_t>(wav[i] | wav[i + 1] << 8));
  return left;
}

using WavTest = MachineTest;

TEST_F(WavTest, FramesLandAtTheirPlaceOnTheClockWithSilenceBetweenAndCutTailsDropped) {
  const std::string path = dir_ + "/out.wav";
  host::WavWriter wav;
  ASSERT_TRUE(wav.Open(path, nullptr));
  std::vector<int16_t> ones(200 * 2, 1000), twos(10 * 2, 2000);
  wav.Flush(kSecond / 1000);  // no rate known yet: nothing written
  // Covers frames 100 to 199; the cut below keeps 100 to 149.
  wav.Frames(100, ones.data(), 100, 48000);
  wav.Cut(150);  // stopped before frame 150 was due
  // 62,500 ns is the time of frame 3, well before the queued frames are due.
  wav.Flush(3 * kSecond / 48000);
  wav.Frames(300, twos.data(), 10, 48000);
  // The end time is rounded up to 8,333,334 ns. Rounded down, it would fall just short of frame
  // 400 and convert back to 399. The 44,100 given here does not replace the 48,000 already set by
  // the frames, as the header check shows.
  ASSERT_TRUE(wav.Finish((400 * kSecond + 47999) / 48000, 44100, nullptr));
  std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), 44u + 400 * 4);
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  // The RIFF size leaves out its own first 8 bytes: 1,644 - 8 = 1,636.
  EXPECT_EQ(Le32(bytes, 4), 36u + 400 * 4);
  EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Le32(bytes, 24), 48000u);
  EXPECT_EQ(Le32(bytes, 40), 400u * 4);
  std::vector<int16_t> left = LeftChannel(bytes);
  for (int i = 0; i < 400; ++i) {
    int16_t expected = (i >= 100 && i < 150) ? 1000 : (i >= 300 && i < 310) ? 2000 : 0;
    ASSERT_EQ(left[i], expected) << i;
  }
}

void PlayIntroUntilClosed() {
  mk::Choice choice;  // Sound Blaster Pro, 44,100 Hz
  mk::MusicKitChoose(choice);
  pc::AdvanceTime(kSecond / 2);
  mk::MusicKitInitDevice();
  uint16_t error = 0;
  if (!mk::MusicKitLoad(reinterpret_cast<const uint8_t*>("ZELKBRIG.MOD"), &error)) dos::Exit(3);
  mk::MusicKitVolume = 63;
  mk::MusicKitStart();
  for (;;) keyboard::WaitKey();  // until the host closes the program
}

TEST_F(WavTest, AHeadlessRunWritesTheTuneFromItsStartTheSameOnEveryRun) {
  std::filesystem::copy_file(std::string(WZ_TUNE_DIR) + "/intro.mod", dir_ + "/ZELKBRIG.MOD");
  std::vector<uint8_t> runs[2];
  for (int run = 0; run < 2; ++run) {
    host::HeadlessOptions options;
    options.machine.directory = dir_;
    options.settleTime = 3 * kSecond;
    options.wavPath = dir_ + "/run" + std::to_string(run) + ".wav";
    host::RunResult r = host::RunHeadlessProgram(
        options, [] {
          // Shrinks the program's block to 0x1000 paragraphs (64 KB), leaving free memory behind
          // it for later allocations.
          dos::ResizeMemory(pc::kPsp, 0x1000);
          PlayIntroUntilClosed();
        },
        nullptr);
    EXPECT_TRUE(r.exited);
    EXPECT_TRUE(r.error.empty()) << r.error;
    runs[run] = ReadAll(options.wavPath);
    // Stops here on a missing or empty file, since the header reads below need these bytes.
    ASSERT_GT(runs[run].size(), 44u);
    EXPECT_EQ(Le32(runs[run], 24), 44100u);
    EXPECT_EQ(Le32(runs[run], 40), (runs[run].size() - 44));
    // Multiplying before dividing keeps the part second: an end at 3.5 s gives 154,350 frames, not
    // 132,300.
    EXPECT_EQ((runs[run].size() - 44) / 4, r.endTime * 44100 / kSecond);
  }
  EXPECT_EQ(runs[0], runs[1]);
  std::vector<int16_t> left = LeftChannel(runs[0]);
  const size_t start = 44100 / 2;  // the tune started half a second in
  for (size_t i = 0; i < start; ++i) ASSERT_EQ(left[i], 0) << i;
  bool sound = false;
  for (size_t i = start; i < start + 44100 && i < left.size(); ++i) sound = sound || left[i] != 0;
  EXPECT_TRUE(sound);
}

}  // namespace
