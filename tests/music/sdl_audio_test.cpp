// The SDL host's sound through SDL's disk driver: what the file holds is the
// kit's output as played in real time, without gaps, then silence. Needs an X
// display (test.sh starts one); skips without.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/sdl_host.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/music_kit.h"

namespace {

namespace mk = music_kit;
constexpr uint64_t kSecond = 1'000'000'000;

void WaitUntil(uint64_t t) {
  while (pc::Now() < t) mouse::GetState();
}

// One second of nothing, three of the intro tune on an 8,000 Hz Covox, the
// reader's fade over 63 retraces, half a second of silence.
void Program() {
  dos::ResizeMemory(dos::PspSegment(), 0x1000);
  mk::Choice covox;
  covox.device = mk::Device::kCovoxLpt1;
  covox.rate = 8000;
  mk::MusicKitChoose(covox);
  WaitUntil(kSecond);
  mk::MusicKitInitDevice();
  uint16_t error = 0;
  if (!mk::MusicKitLoad(reinterpret_cast<const uint8_t*>("ZELKBRIG.MOD"), &error)) dos::Exit(3);
  mk::MusicKitVolume = 63;
  mk::MusicKitStart();
  WaitUntil(pc::Now() + 3 * kSecond);
  for (uint16_t v = 63; v >= 1; --v) {
    mk::MusicKitVolume = v;
    WaitUntil(pc::NextRetraceStart());
  }
  mk::MusicKitStop();
  mk::MusicKitFree();
  WaitUntil(pc::Now() + kSecond / 2);
  dos::Exit(0);
}

TEST(SdlAudioTest, TheDiskDriverGetsTheHeldMonoEightBitTuneWithoutGapsThenSilence) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wz-sdl-audio-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(WZ_TUNE_DIR) + "/intro.mod", dir / "ZELKBRIG.MOD",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string raw = (dir / "audio.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  host::SdlOptions options;
  int code = host::RunSdlHost(Program, nullptr, options);
  std::filesystem::current_path(before);
  ASSERT_EQ(code, 0);

  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[i * 2]) | static_cast<uint8_t>(bytes[i * 2 + 1]) << 8);
  const size_t frames = s.size() / 2;
  constexpr size_t kRate = 48000;  // 8,000 Hz held for 6 frames
  ASSERT_GT(frames, 4 * kRate);
  size_t first = frames, last = 0;
  for (size_t i = 0; i < frames; ++i) {
    if (s[i * 2] != 0) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, frames);
  EXPECT_GT(last - first, 3 * kRate);
  EXPECT_GT(frames - last, kRate / 4) << "silence after the stop";
  // Three seconds of the tune: mono, 8 bits, held samples, no dropout. How
  // evenly the device is fed in real time (gaps of a few ms, dropped or
  // repeated frames) depends on how busy the machine is; the music benchmark
  // measures that. Here a dropout would be a quarter of a second of silence.
  size_t zeros = 0, longestZeros = 0, run = 1;
  std::map<size_t, size_t> runs;
  for (size_t i = first; i < first + 3 * kRate; ++i) {
    ASSERT_EQ(s[i * 2], s[i * 2 + 1]) << i;
    ASSERT_EQ(s[i * 2] % 256, 0) << i;
    zeros = s[i * 2] == 0 ? zeros + 1 : 0;
    longestZeros = std::max(longestZeros, zeros);
    if (i > first && s[i * 2] == s[i * 2 - 2]) {
      ++run;
    } else if (i > first) {
      ++runs[run];
      run = 1;
    }
  }
  EXPECT_LT(longestZeros, kRate / 4);
  size_t total = 0;
  for (const auto& [length, count] : runs) total += count;
  // Each sample is held for 6 frames (two samples of one level make 12).
  // SDL's disk driver takes frames slower or faster than the clock runs, by a
  // few percent on a busy machine, so the callback leaves a frame out or
  // repeats one now and then: most held samples still last 5 to 7 frames.
  EXPECT_GT(runs[5] + runs[6] + runs[7], total / 2) << [&] {
    std::string h;
    for (const auto& [length, count] : runs) h += std::to_string(length) + ":" + std::to_string(count) + " ";
    return h;
  }();
  std::filesystem::remove_all(dir);
}

}  // namespace
