// Cost of the emulated PC itself (no window): a DAC port write, the idle
// poll, and the whole reader from start to its menu in the headless host.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/issue_copy.h"
#include "host/headless.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/vga.h"

namespace {

void BM_DacPortWrite(benchmark::State& state) {
  pc::ResetMachine({});
  pc::SetRetraceHook(nullptr, nullptr);
  uint8_t v = 0;
  for (auto _ : state) vga::OutByte(vga::kDacData, v++);
  state.counters["virtual_us"] = static_cast<double>(pc::Now()) / 1e3 / static_cast<double>(state.iterations());
}

// An idle pointer poll skips to the next retrace: real time per virtual frame.
void BM_IdlePollPerFrame(benchmark::State& state) {
  pc::ResetMachine({});
  pc::SetRetraceHook(nullptr, nullptr);
  mouse::Reset();
  for (auto _ : state) {
    uint64_t frame = pc::NextRetraceStart();
    while (pc::Now() < frame) benchmark::DoNotOptimize(mouse::GetState());
  }
}

// The reader: music "n", card "a", the title picture, a click, the menu.
void BM_HeadlessReaderToMenu(benchmark::State& state) {
  IssueCopy copy(state, std::filesystem::path(WZ_ISSUE_DIR) / "RU#42.EXE", "wz-pbench-", false);
  if (!copy.ok) return;
  host::HeadlessOptions options;
  options.machine.directory = copy.dir.string();
  options.settleTime = 500'000'000;
  std::string error;
  host::ParseScript("at 500ms key 0x31 'n'\nat 1s key 0x1E 'a'\nat 3s down left\nat 3.1s up left\nat 6s capture menu\n",
                    options.events, &error);
  uint64_t virtualNs = 0;
  for (auto _ : state) virtualNs = host::RunHeadless(options).endTime;
  state.counters["virtual_s"] = static_cast<double>(virtualNs) / 1e9;
}

}  // namespace

BENCHMARK(BM_DacPortWrite);
BENCHMARK(BM_IdlePollPerFrame);
BENCHMARK(BM_HeadlessReaderToMenu)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
