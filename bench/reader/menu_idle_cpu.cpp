// CPU used by the real reader (SDL2 window) while the menu waits for a click.
// Needs an X display (run it under xvfb-run) and xdotool; the reader is the
// built issue file, or the path in the environment variable RU42_READER.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/reader/real_reader.h"

namespace {

void BM_MenuWaitsForAClick(benchmark::State& state) {
  MeasureReader(state, "wz-idle-", "dummy", [](wz_test::ReaderWindow& r) { return r.PassStartUp(); },
                std::chrono::seconds(5));
}
BENCHMARK(BM_MenuWaitsForAClick)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
