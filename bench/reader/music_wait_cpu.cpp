// CPU used by the real reader (SDL2 window) while the intro picture waits
// for the intro tune's third song position (the menu waiting with tune 1 is
// bench/host/music_bench's BM_ReaderMenuWithTuneCpu). The replay runs in the
// reader's own process and is counted. Needs an X display (run it under
// xvfb-run) and xdotool; the reader is the built issue file, or the path in
// the environment variable RU42_READER. SDL_AUDIODRIVER is passed on (the
// silent "dummy" driver when unset).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench/reader/real_reader.h"

namespace {

// I with a Sound Blaster Pro at 220h, IRQ 5, 44,100 Hz and card "a" (the
// intro tune starts); once the intro picture has faded in and stands, the
// CPU over the next 10 s (the wait lasts until 15.36 s after the card key).
void BM_IntroPictureWaitsForTheTune(benchmark::State& state) {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  MeasureReader(
      state, "wz-music-cpu-", driver && *driver ? driver : "dummy",
      [](wz_test::ReaderWindow& r) {
        r.Type("i 6 2 1 c a");
        return wz_test::WaitFor([&] { return r.Frames("0013") > 0; }, std::chrono::seconds(15)) &&
               r.WaitForStillPicture();
      },
      std::chrono::seconds(10));
}
BENCHMARK(BM_IntroPictureWaitsForTheTune)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
