// The music kit in the SDL host, run by hand under a virtual display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" <build>/bench/host/music_bench
// wz-hostdemo plays tune 1 while its 640x480x256 screen waits in the
// pointer-polling loop the menu uses; SDL's dummy or disk audio driver takes
// the sound. Counters:
//   cpu_percent     CPU of one core while it waits with the tune playing (goal < 3)
//   ahead_mean_ms   rendered sound not yet handed to the device, at each audio
//   ahead_max_ms    callback: mean and most (goal < 100 with the device buffer)
//   device_ms       the device's own buffer (one callback)
//   heard_after_ms  from a tick's time on the virtual clock to its sound leaving
//                   the device buffer: the ring's fixed delay plus device_ms
//   missing_ms      sound that was due but had not been rendered (gaps)
//   resyncs         jumps of the play position after the first
// BM_ReaderMenuWithTuneCpu runs the built RU#42.EXE instead: music on (a
// Sound Blaster Pro at 44,100 Hz), a card, the intro, then the menu waiting
// with tune 1 playing; it reports cpu_percent only, and skips when the reader
// shows no intro (no music question yet).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/issue_copy.h"
#include "tests/support/real_window.h"

namespace {

double Field(const std::string& line, const std::string& name) {
  size_t at = line.find(" " + name + " ");
  return at == std::string::npos ? -1 : std::atof(line.c_str() + at + name.size() + 2);
}

void MusicIdle(benchmark::State& state, const char* driver, const char* device, const char* rate) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY: run under xvfb-run");
    return;
  }
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("wz-music-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(WZ_TUNE_DIR) + "/tune1.mod", dir / "RU#42_1.MOD",
                             std::filesystem::copy_options::overwrite_existing);
  for (auto _ : state) {
    std::vector<std::string> env = wz_test::CurrentEnvironment();
    env.insert(env.end(), {std::string("SDL_AUDIODRIVER=") + driver, "SDL_DISKAUDIOFILE=" + (dir / "audio.raw").string()});
    wz_test::Process demo;
    demo.Start({WZ_HOSTDEMO, "music", "RU#42_1.MOD", device, rate}, env, dir, "");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    state.counters["cpu_percent"] = wz_test::SampleCpu(demo.pid, std::chrono::seconds(6)).percent;
    kill(demo.pid, SIGTERM);  // as a window close: the demo prints its audio figures
    std::string line;
    if (demo.ReadUntil("audio rate", line, std::chrono::seconds(10))) {
      double r = Field(line, "rate");
      state.counters["device_ms"] = Field(line, "device_frames") * 1000 / r;
      state.counters["heard_after_ms"] = 30 + Field(line, "device_frames") * 1000 / r;
      state.counters["ahead_mean_ms"] = Field(line, "ahead_mean_ms");
      state.counters["ahead_max_ms"] = Field(line, "ahead_max_ms");
      state.counters["missing_ms"] = Field(line, "missing") * 1000 / r;
      state.counters["resyncs"] = Field(line, "resyncs");
      state.counters["rate"] = r;
    } else {
      state.SkipWithError("no audio figures from wz-hostdemo");
    }
    demo.Stop();
  }
  std::filesystem::remove_all(dir);
}

void BM_ReaderMenuWithTuneCpu(benchmark::State& state) {
  IssueCopy copy(state, std::filesystem::path(WZ_ISSUE_DIR) / "RU#42.EXE", "wz-music-reader-", true);
  if (!copy.ok) return;
  const std::filesystem::path& dir = copy.dir;
  for (auto _ : state) {
    std::vector<std::string> env = wz_test::CurrentEnvironment();
    env.emplace_back("SDL_AUDIODRIVER=dummy");
    wz_test::ReaderWindow r;
    if (!r.Start({(dir / "RU#42.EXE").string()}, env, dir, dir / "log.txt")) {
      state.SkipWithError("no reader window");
      break;
    }
    r.Type("i 6 2 1 c a");  // music on; Sound Blaster Pro, 220h, IRQ 5, 44,100 Hz; a card
    if (!wz_test::WaitFor([&] { return r.Frames("0013") > 0; }, std::chrono::seconds(15))) {
      state.SkipWithError("no intro: this reader asks no music question");
    } else if (!wz_test::WaitFor([&] { return r.Frames("0101") > 0; }, std::chrono::seconds(40)) ||
               !r.WaitForStillPicture() || !r.MoveTo(320, 240) || !r.ClickUntilFrame() || !r.WaitForStillPicture()) {
      state.SkipWithError("the menu did not come after the intro");
    } else {
      state.counters["cpu_percent"] = wz_test::SampleCpu(r.process.pid, std::chrono::seconds(6)).percent;
    }
    r.process.Stop();
  }
}

void BM_MusicIdleSoundBlasterPro44100Dummy(benchmark::State& s) { MusicIdle(s, "dummy", "6", "44100"); }
void BM_MusicIdleSoundBlasterPro44100Disk(benchmark::State& s) { MusicIdle(s, "disk", "6", "44100"); }
void BM_MusicIdleCovox8000Dummy(benchmark::State& s) { MusicIdle(s, "dummy", "1", "8000"); }
void BM_MusicIdleSpeaker62799Dummy(benchmark::State& s) { MusicIdle(s, "dummy", "4", "62799"); }

}  // namespace

BENCHMARK(BM_MusicIdleSoundBlasterPro44100Dummy)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MusicIdleSoundBlasterPro44100Disk)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MusicIdleCovox8000Dummy)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_MusicIdleSpeaker62799Dummy)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ReaderMenuWithTuneCpu)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
